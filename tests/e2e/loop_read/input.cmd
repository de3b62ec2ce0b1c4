read missing.cmd
call
read outer.cmd
echo back at the terminal
read deep.cmd
