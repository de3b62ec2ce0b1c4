c made b0.spc: the single calculation below writes simu1.fit, renamed b0.spc
let b0 = 32000
let gxx gyy gzz = 2.0089 2.0061 2.0022
let in2 = 2
let axx ayy azz = 6 6 33
let rbar n nxy = 7.5 0 0
let lemx lomx kmx mmx ipnmx = 6 3 2 2 2
let nstep cgtol = 200 1e-8
let gib lib = 0.8 0.3
series iexp 1
series icomb 1
series npt1 16
series npt2 16
series init1 0
series stept1 8
series init2 0
series stept2 8
series tfix 0
series weight 1
basis
fit
