c B0 of the data set b0.spc is 32000 (see mkdata.cmd); changes of B0 by
c 1000 G and by a few gauss are calculated
let b0 = 33000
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
data b0 noshift
fit
let b0 = 32000
fit
c the search calculates its trial points and stores the best one, which
c the next calculation uses
let b0 = 31900
search b0 step 20 min 31800 max 32200 tol 1
fit
parms
