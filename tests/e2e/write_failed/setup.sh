ulimit -f 1
