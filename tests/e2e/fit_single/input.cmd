c One calculation of two spectra without data: both are written to their
c ".fit" files, and the test spectrum of each data set and site.
spectra 2
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7,0,0
let t2edi = 6.5
let gib = 0.5
let nstep,cgtol = 100,1.0e-4
let lemx,lomx,kmx,mmx,ipnmx = 4,1,2,2,2
basis
series iexp 3 2
series icomb 1 -1
series npt1 8 4
series npt2 8 8
series init1 0 0
series stept1 8 8
series init2 0 0
series stept2 8 8
series tfix 50 50
series weight 1 1
fit
