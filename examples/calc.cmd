c KORVEX example: the 2D spectrum of a nitroxide in slow rotational motion.
c FIT with nothing varied and no data makes one calculation and writes every
c spectrum of the series to its ".fit" file (here simu1.fit).
/* run from the top of the source tree: make run
echo --- the nitroxide: g and hyperfine (gauss) tensors, nuclear spin 1
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2 = 2
let b0 = 3400
echo --- slow motion: log10 of the mean rotational diffusion rate in 1/s
let rbar,n,nxy = 7,0,0
echo --- homogeneous width (log10 of a rate) and Gaussian broadening (gauss)
let t2edi = 6.5
let gib = 0.5
echo --- the solver: number of steps and convergence tolerance
let nstep,cgtol = 400,1.0e-8
echo --- the basis set from truncation limits
let lemx,lomx,kmx,mmx,ipnmx = 10,5,4,2,2
basis
echo --- the series: one 2D spectrum (IEXP 3), 64 x 64 points of 4 ns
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
echo --- nothing varied, no data: one calculation, written to simu1.fit
fit
