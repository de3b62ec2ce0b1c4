c The log, debug and trace files all lead to a full device: each failure is
c told once on the terminal, and the run goes on to its end.
log run1
debug
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7.3,0,0
let t2edi = 6.5
let gib = 0.8
let nstep,cgtol = 40,1.0e-3
let lemx,lomx,kmx,mmx,ipnmx = 2,1,2,2,2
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
vary gib
fit maxitr 2 maxfun 3 trace
echo still here
