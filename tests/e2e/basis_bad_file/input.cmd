c a malformed index file ends the program with a message naming it
basis bad.indx
quit
