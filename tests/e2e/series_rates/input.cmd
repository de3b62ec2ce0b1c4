c A rate series: spectrum 2 at another diffusion rate than spectrum 1 is
c calculated from its own eigen-solution; each .fit file equals the spectrum
c calculated alone.
spectra 2
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let t2edi = 6.5
let lemx,lomx,kmx,mmx,ipnmx = 6,3,4,2,2
let nstep,cgtol = 200,1.0e-6
let rbar,n,nxy = 7.4,0.2,0
let gib = 0.6
let c20 = 1.2
basis
let rbar(2) = 7.0
series iexp 3 3
series icomb 1 1
series npt1 16 16
series npt2 16 16
series init1 0 0
series stept1 8 8
series init2 0 0
series stept2 8 8
series tfix 50 50
series weight 1 1
fit
