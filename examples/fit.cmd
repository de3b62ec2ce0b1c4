c KORVEX example: fit two parameters back from a perturbed start.
c examples/synth.spc was calculated by examples/calc.cmd (RBAR 7, GIB 0.5)
c and saved as a data file; here RBAR and GIB start from 7.3 and 0.8.
/* run from the top of the source tree: ./build/korvex < examples/fit.cmd
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2 = 2
let b0 = 3400
let rbar,n,nxy = 7.3,0,0
let t2edi = 6.5
let gib = 0.8
c a fit wants a converged solver: looser tolerances leave a noise in the
c deviation that ends the fit before the minimum
let nstep,cgtol = 400,1.0e-6
let lemx,lomx,kmx,mmx,ipnmx = 10,5,4,2,2
basis
series iexp 3
series icomb 1
series npt1 64
series npt2 64
series init1 0
series stept1 4
series init2 0
series stept2 4
series tfix 50
series weight 1
echo --- the measured spectrum examples/synth.spc, calculated without a shift
data examples/synth noshift
echo --- vary the mean diffusion rate and the Gaussian broadening; the
echo --- difference step of RBAR (1e-3 of its value) stays well above the
echo --- convergence tolerance of the solver
vary rbar fdstep 1.0e-3
vary gib
fit maxitr 30
