#!/usr/bin/env bash
# The log keeps what was written before the terminal went away or the
# program was killed: a closed standard output does not end the run, and
# the log is handed to the system after every command.
set -u
prog=$1
status=0
mkfifo in out

# The terminal is closed before the commands come: the run goes on to the
# end of its input and its log holds every command line.
"$prog" < in > out 2> gone.err &
pid=$!
exec 3> in
exec 4< out
exec 4<&-
printf 'log gone\nparms\necho nobody reads this\nstatus\nc the last line\n' >&3
exec 3>&-
wait "$pid"
rc=$?
if [ $rc -ne 0 ] || ! grep -q '^c the last line' gone.log; then
  echo "closed terminal: exit $rc, log:"
  cat gone.log
  status=1
fi

# Killed while it waits for its next command: the log holds the lines of
# the commands done.
"$prog" < in > killed.out 2>&1 &
pid=$!
exec 3> in
printf 'log killed\nparms\necho before the end\n' >&3
for _ in $(seq 100); do
  grep -q '^echo before the end' killed.log 2> /dev/null && break
  sleep 0.05
done
kill -9 "$pid"
wait "$pid" 2> /dev/null
exec 3>&-
if ! grep -q 'log file of program korvx.rc' killed.log || ! grep -q '^echo before the end' killed.log; then
  echo "killed program, log:"
  cat killed.log
  status=1
fi
exit $status
