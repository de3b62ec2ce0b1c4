c demo
quit
