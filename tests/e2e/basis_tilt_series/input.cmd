c A tilt series on one generated basis: the set of BASIS (1,1) is made for
c the untilted spectrum 1 and lacks the elements spectrum 2 needs at PSI 30;
c FIT refuses the calculation with a message naming spectrum 2 and the set,
c and the program goes on. So with a tilted diffusion frame, complex frame
c components and a larger IN2 in spectrum 2.
echo off
spectra 2
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7,0,0
let t2edi,gib = 6.5,0.5
let nstep,cgtol = 200,1.0e-8
let lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2
basis
series iexp 3 3
series icomb 1 1
series npt1 16 16
series npt2 16 16
series init1 0 0
series stept1 8 8
series init2 0 0
series stept2 8 8
series tfix 50 50
let psi(2) = 30
fit
echo still here
let psi(2) = 0
let bed(2) = 20
fit
let ald(2) = 30
fit
let bed(2),ald(2) = 0,0
let in2(2) = 3
fit
let in2(2) = 2
fit
