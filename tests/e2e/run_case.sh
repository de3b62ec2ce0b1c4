#!/usr/bin/env bash
# Runs one end-to-end case: the program reads input.cmd on standard input in a
# fresh folder holding the case's other files; its terminal output must equal
# expected.out and every file under expect/ must be written with that content.
set -u
# the recorded outputs are those of the program's own single BLAS thread
unset OPENBLAS_NUM_THREADS
prog=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in "$case_dir"/*; do
  b=$(basename "$f")
  case "$b" in expected.out|expect) ;; *) cp -r "$f" "$work/" ;; esac
done
cd "$work" || exit 1
"$prog" < input.cmd > stdout.txt 2> stderr.txt
status=0
if ! diff -u "$case_dir/expected.out" stdout.txt; then
  echo "terminal output differs"
  status=1
fi
if [ -d "$case_dir/expect" ]; then
  for f in "$case_dir"/expect/*; do
    b=$(basename "$f")
    if [ ! -f "$b" ]; then
      echo "missing output file $b"
      status=1
    elif ! diff -u "$f" "$b"; then
      echo "file $b differs"
      status=1
    fi
  done
fi
exit $status
