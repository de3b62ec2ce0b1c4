c GIB of the data set dat.spc is 0.6 (see mkdata.cmd). Bounded to 0.1..2
c and started on the upper limit, the fit leaves the limit and ends where
c the unbounded fit does, with the uncertainty of GIB itself.
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let t2edi = 6.5
let lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2
let nstep,cgtol = 200,1.0e-4
let rbar,n,nxy = 7.4,0.2,0
let gib = 2
let c20 = 1.2
series iexp 3
series icomb 1
series npt1 32
series npt2 32
series init1 0
series stept1 8
series init2 0
series stept2 8
series tfix 50
series weight 1
basis
data dat noshift
vary gib minimum 0.1 maximum 2
fit maxitr 30
