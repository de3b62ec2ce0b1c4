debug
log run3.x
debug vector
log end
