echo before reset
reset
echo never read
