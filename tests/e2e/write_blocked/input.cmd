c keep.run and simu1.fit are links into a folder that is not there: both
c get the message that they cannot be opened, the links stay as they were,
c and the commands go on. Folders named like the temporary files of older
c versions (name.tmp) are passed by: the test spectrum and cwspec are
c written.
let gxx gyy gzz = 2.0061 2.0061 2.0061
let axx ayy azz = 15.0 15.0 15.0
let rx ry rz = 8.0 8.0 8.0
let b0 in2 t2edi = 3400 2 7.1496497544
let nstep cgtol = 100 1.0e-10
let lemx lomx kmx mmx ipnmx = 4 0 2 2 2
series iexp 0
series icomb 1
series npt1 16
series npt2 1
series init1 0
series stept1 4
series init2 0
series stept2 4
series tfix 0
basis
parms keep
fit
echo still here
