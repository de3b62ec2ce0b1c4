ln -s results/simu1.fit simu1.fit
ulimit -f 1
