read reset.cmd
echo terminal after reset
log run2
echo log open
reset
echo not logged
log end
