ln -s other/simu1.fit simu1.fit
ln -s ../victim.txt other/simu1.fit.tmp
ln -s victim.txt simu1.fit.tmp
ln -s victim.txt keep.run.tmp
