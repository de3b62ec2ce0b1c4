c an index file whose second element has an L beyond every table ends the
c program with a read error naming the file and the element
let in2 = 2
basis labels.indx
quit
