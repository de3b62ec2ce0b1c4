echo in outer
CALL inner.cmd
echo outer again
read missing.cmd
echo outer still
