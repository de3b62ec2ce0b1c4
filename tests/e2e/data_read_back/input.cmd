c Spectra the program writes read back: FIT writes simu1.fit (32 points of
c 6 ns, header -.8333E+02 0.5208E+01) and simu2.fit (64 points of 3 ns);
c simu1.spc and simu2.spc are links to them. DATA takes both through the
c copy path, with no interpolation and no pause, and DATA STORE writes the
c values as they were read.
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
series npt1 32 64
series npt2 32 64
series init1 0 0
series stept1 6 3
series init2 0 0
series stept2 6 3
series tfix 50 50
fit
data simu1 store
data simu2 store
echo still here
