echo before
Quit
echo after
