c IN2 and the basis. A set generated at IN2 2 does not serve the spectrum
c once IN2 is 1: FIT refuses the calculation with a message naming IN2 and
c the set, and the program goes on. A well-formed index file whose labels
c need IN2 2, read while IN2 is 0, is refused by BASIS the same way; read
c at IN2 2 it is taken.
echo off
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7,0,0
let t2edi,gib = 6.5,0.5
let nstep,cgtol = 200,1.0e-8
let lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2
basis
series iexp 0
series icomb 1
series npt1 32
series npt2 1
series init1 0
series stept1 8
series init2 0
series stept2 8
series tfix 0
let in2 = 1
fit
echo still here
reset
spectra 2
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2 = 0
basis (1,1) in2two.indx
echo still here
let in2(2) = 2
basis (2,1) in2two.indx
