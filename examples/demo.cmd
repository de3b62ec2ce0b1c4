c KORVEX demonstration: the parameter store, tensor forms and the varied list.
c Lines whose first word is C, lines that begin with /*, and empty lines are comments.
/* run from the top of the source tree: make run
echo --- two spectra of one nitroxide site
spectra 2
components 1
echo --- g and hyperfine tensors in Cartesian form (hyperfine in gauss)
let gxx gyy gzz = 2.0089 2.0061 2.0027
let axx,ayy,azz = 5.6, 5.3, 33.8
echo --- diffusion tensor in spherical form: log of the mean rate, anisotropies
let rbar = log 1.0e8
let n nxy = 0.5 0.0
echo --- field, nuclear spin, solver steps (capped at 1022)
let b0 in2 = 3400 2
let nstep = 2000
echo --- one spectrum at a time: the index is (spectrum, site)
let b0(2) = 3410
echo --- the g tensor through its three forms
spherical g
axial g
cartesian g
echo --- the varied-parameter list, from a nested command file
read examples/demo_vary.cmd
echo --- back in demo.cmd; messages and reports now go to demo.log
log demo
axial a
log end
echo --- basis sets with small limits, one per spectrum, the first one listed
let lemx,lomx,kmx,mmx,ipnmx = 4,3,2,2,2
basis (1) print
basis (2)
echo --- the settings of the fit, the search and the basis
status
echo --- a two-dimensional spectrum from a fresh start: examples/calc.cmd
reset
read examples/calc.cmd
echo --- the parameters of that calculation
parms
echo --- end of input ends the program
