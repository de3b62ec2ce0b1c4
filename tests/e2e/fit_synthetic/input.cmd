c A fit of two parameters to a spectrum that the program calculated at
c RBAR 7 and GIB 0.5, from 7.3 and 0.8, with its report in a log file
c and the trace of the minimisation.
log fitrun
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7.3,0,0
let t2edi = 6.5
let gib = 0.8
let nstep,cgtol = 200,1.0e-6
let lemx,lomx,kmx,mmx,ipnmx = 6,3,4,2,2
basis
series iexp 3
series icomb 1
series npt1 16
series npt2 16
series init1 0
series stept1 8
series init2 0
series stept2 8
series tfix 50
series weight 1
data synth noshift
vary rbar fdstep 1.0e-3
vary gib
fit maxitr 30 trace
log end
