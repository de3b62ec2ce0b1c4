ln -s simu1.fit simu1.spc
ln -s simu2.fit simu2.spc
