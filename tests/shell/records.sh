#!/usr/bin/env bash
# Records without line ends: the program keeps what a record holds and passes
# over the rest, so its memory stays flat. Each run gets an address-space
# limit of what the program uses at its prompt plus 32 MB; a reader that
# stored a whole record of 64 MB would fail under it.
set -u
prog=$1
status=0

# the address space of the program waiting at its first prompt
mkfifo in
"$prog" < in > first.out 2>&1 &
pid=$!
exec 3> in
for _ in $(seq 100); do
  grep -q 'KORVEX>' first.out && break
  sleep 0.05
done
peak=$(awk '/^VmPeak/ {print $2}' "/proc/$pid/status")
echo quit >&3
exec 3>&-
wait "$pid"
limit=$((peak + 32768))
# a sanitizer build reserves terabytes of shadow memory: no limit there
if [ "$peak" -gt 100000000 ]; then limit=unlimited; fi

# 64 MB of one record at the terminal, then a command: the command is read
{ head -c 64000000 /dev/zero; printf '\necho after the long record\n'; } |
  ( ulimit -v "$limit"; exec "$prog" ) > long.out 2>&1
rc=$?
if [ $rc -ne 0 ] || ! grep -q '^after the long record' long.out || ! grep -q 'end of program KORVEX' long.out; then
  echo "a record of 64 MB at the terminal: exit $rc"
  tail -5 long.out
  status=1
fi

# a command file and a data file that never end a record: the program reads
# on with flat memory until it is stopped
ln -s /dev/zero zero.spc
printf 'read /dev/zero\n' > readzero.cmd
printf 'series iexp 2\nseries icomb 1\nseries npt1 8\nseries npt2 4\nseries init1 0\nseries init2 0\nseries stept1 10\nseries stept2 10\nseries weight 1\ndata zero\n' > datazero.cmd
( ulimit -v "$limit"; exec timeout 1 "$prog" < readzero.cmd > readzero.out 2>&1 ) &
pread=$!
( ulimit -v "$limit"; exec timeout 1 "$prog" < datazero.cmd > datazero.out 2>&1 ) &
pdata=$!
wait $pread
rread=$?
wait $pdata
rdata=$?
# 124: still reading when the time was up
if [ $rread -ne 124 ]; then
  echo "read /dev/zero: exit $rread"
  tail -5 readzero.out
  status=1
fi
if [ $rdata -ne 124 ]; then
  echo "data from a link to /dev/zero: exit $rdata"
  tail -5 datazero.out
  status=1
fi
exit $status
