mkdir simu1.fit.tmp keep.run.tmp simss11.tst.tmp cwspec.tmp
ln -s gone/keep.run keep.run
ln -s gone/simu1.fit simu1.fit
