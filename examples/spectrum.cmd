c KORVEX example: calculating spectra without fitting.
c FIT with nothing varied and no data makes one calculation of every
c spectrum of the series and writes each to its .fit file.
/* run from the top of the source tree: build/korvex < examples/spectrum.cmd
echo --- two spectra of one site: a cw-equivalent line and a 2D spectrum
spectra 2
echo --- a nitroxide in fast motion: three hyperfine lines
let gxx gyy gzz = 2.0089 2.0061 2.0027
let axx ayy azz = 6.0 6.0 36.0
let rbar = 9.0
let b0 in2 t2edi t1edi = 3400 2 6.5 5.5
echo --- solver steps and tolerance set explicitly (NSTEP 0 is one step)
let nstep cgtol = 200 1.0e-8
let lemx lomx kmx mmx ipnmx = 6 0 2 2 2
echo --- spectrum 1: IEXP 0, 128 points; spectrum 2: IEXP 3, 64 x 64
series iexp 0 3
series icomb 1 1
series npt1 128 64
series npt2 1 64
series init1 0 0
series stept1 4 8
series init2 0 0
series stept2 4 8
series tfix 0 50
echo --- one basis set for both spectra of the site
basis
echo --- calculate: the .fit files and the test spectra simss11/simss21.tst
fit
echo --- new widths GIB, LIB only: the stored time signals are transformed again
let gib lib = 0.5 0.2
fit
