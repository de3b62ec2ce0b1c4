log end
log run1.old
echo typed lines go into the log
read sub.cmd
echo off
echo not in the log
echo on
log run1
echo the same name continues the log
LOG End
log END
log end
log end
