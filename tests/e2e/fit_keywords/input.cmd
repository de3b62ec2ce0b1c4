c FIT refuses parameters that cannot be calculated, reads its keywords,
c and with nothing varied and no data makes one calculation.
fit
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7,0,0
let t2edi = 6.5
let nstep,cgtol = 100,1.0e-4
let lemx,lomx,kmx,mmx,ipnmx = 4,1,2,2,2
basis
fit
series iexp 2
series icomb 1
series npt1 8
series npt2 8
series init1 0
series stept1 8
series init2 0
series stept2 8
series tfix 50
fit ftolx 1e-3
fit ftol
fit maxf
fit ftol abc xtol 1e-5 trace
let sitewg = 0
fit
let sitewg = 1
let b0 = 0
let nort = 20
fit
