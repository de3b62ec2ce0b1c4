c The files cannot grow past 1 kB: each result file that would be longer
c gets the message, the file it would replace stays as it was, no
c temporary file is left, and the commands go on; simu1.fit is a link to
c results/simu1.fit, which keeps its old content, and stays a link. The
c messages are also in the log, which stays short enough to be written.
log run1
echo off
let gxx gyy gzz = 2.0061 2.0061 2.0061
let axx ayy azz = 15.0 15.0 15.0
let rx ry rz = 8.0 8.0 8.0
let b0 in2 t2edi = 3400 2 7.1496497544
let nstep cgtol = 100 1.0e-10
let lemx lomx kmx mmx ipnmx = 4 0 2 2 2
series iexp 0
series icomb 1
series npt1 128
series npt2 1
series init1 0
series stept1 4
series init2 0
series stept2 4
series tfix 0
basis
fit
echo still here
