c The data of this case: the spectrum at RBAR 7 and GIB 0.5, calculated with
c a converged solver and written to simu1.fit, saved as synth.spc.
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7,0,0
let t2edi = 6.5
let gib = 0.5
let nstep,cgtol = 200,1.0e-8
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
fit
