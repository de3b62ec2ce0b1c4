ln -s /dev/full run1.log
ln -s /dev/full run1.deb
ln -s /dev/full run1.trc
