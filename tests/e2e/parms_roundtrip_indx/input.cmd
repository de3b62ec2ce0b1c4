c one spectrum, one site, a spherical diffusion tensor and a basis read from an index file
log rt2
let b0 = 3400
let gxx gyy gzz = 2.0089 2.0061 2.0022
let in2 = 2
let axx ayy azz = 6 6 33
let rbar n nxy = 8.25 0.5 0.125
let c20 = 1.5
let t2edi = 6.5
let lemx lomx kmx mmx ipnmx = 6 3 2 2 2
let nstep cgtol = 40 1e-3
series iexp 1
series icomb 1
series npt1 64
series npt2 32
series init1 100
series stept1 8
series init2 100
series stept2 8
series tfix 250
basis prune.indx
parms
parms rt2
c back to the defaults, then replay: the listing and the basis must come back
reset
read rt2.run
parms
status
