#!/usr/bin/env bash
# Runs one end-to-end case: the program reads input.cmd on standard input in a
# fresh folder holding the case's other files; its terminal output must equal
# expected.out and every file under expect/ must be written with that content.
# A case may also hold setup.sh, run by the shell that starts the program, in
# its folder: it makes links or folders and sets limits (ulimit) for the
# program alone; the terminal output goes through a pipe, out of their reach.
# The files named in absent (one a line, a line may be a pattern of the
# shell such as *.tmp) must not be there after the run; each line "name
# target" of links names a link that must still point to target.
set -u
# the recorded outputs are those of the program's own single BLAS thread
unset OPENBLAS_NUM_THREADS
# The recorded outputs follow the rounding of the BLAS kernels, which OpenBLAS
# picks by processor: pin the kernel set every x86-64 processor with AVX2 and
# FMA runs, so that the cases hold on any such machine.
if grep -qw avx2 /proc/cpuinfo 2>/dev/null && grep -qw fma /proc/cpuinfo; then
  export OPENBLAS_CORETYPE=Haswell
fi
prog=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in "$case_dir"/*; do
  b=$(basename "$f")
  case "$b" in expected.out|expect|absent|links) ;; *) cp -r "$f" "$work/" ;; esac
done
cd "$work" || exit 1
(
  if [ -f setup.sh ]; then . ./setup.sh; fi
  exec "$prog" < input.cmd 2> stderr.txt
) | cat > stdout.txt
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
if [ -f "$case_dir/absent" ]; then
  while read -r p; do
    [ -n "$p" ] || continue
    for b in $p; do
      if [ -e "$b" ] || [ -L "$b" ]; then
        echo "file $b should not be there"
        status=1
      fi
    done
  done < "$case_dir/absent"
fi
if [ -f "$case_dir/links" ]; then
  while read -r b t; do
    [ -n "$b" ] || continue
    if [ ! -L "$b" ] || [ "$(readlink "$b")" != "$t" ]; then
      echo "$b should be a link to $t"
      status=1
    fi
  done < "$case_dir/links"
fi
exit $status
