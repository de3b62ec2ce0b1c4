c conjugate gradients stopped by NSTEP: notices on the terminal and in the log
log notconv
let gxx gyy gzz = 2.0089 2.0061 2.0027
let axx ayy azz = 5.6 5.3 33.5
let rx ry rz = 7.0 7.0 7.5
let b0 in2 t2edi = 3300 2 6.5
let nstep cgtol = 2 1.0e-6
let lemx lomx kmx mmx ipnmx = 4 3 2 2 2
series iexp 0
series icomb 1
series npt1 64
series npt2 1
series init1 0
series stept1 4
series init2 0
series stept2 4
series tfix 0
basis
fit
log end
