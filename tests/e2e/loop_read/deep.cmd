echo down
read deep.cmd
echo up
