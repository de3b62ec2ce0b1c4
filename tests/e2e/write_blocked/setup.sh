mkdir simu1.fit.tmp keep.run.tmp
