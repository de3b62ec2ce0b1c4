c GIB of the data set dat1.spc is 0.8 (see mkdata.cmd); the search starts at 0.5
search gib
let b0 = 3400
let gxx gyy gzz = 2.0089 2.0061 2.0022
let in2 = 2
let axx ayy azz = 6 6 33
let rbar n nxy = 7.5 0 0
let lemx lomx kmx mmx ipnmx = 6 3 2 2 2
let nstep cgtol = 60 1e-4
let gib lib = 0.5 0.3
series iexp 1
series icomb 1
series npt1 16
series npt2 16
series init1 0
series stept1 8
series init2 0
series stept2 8
series tfix 0
series weight 1
basis
search gib
data dat1 noshift
c refusals before anything is evaluated
search nort
search foo
search gib xyz 1
search gib tol
search gib(1,2)
search gib step 0
c the search leaves the varied list of FIT as it was
vary lib
search gib tol 0.0005 step 0.05
status
parms
c a bracket that runs into the range limit stores nothing
let gib = 0.5
search gib max 0.6
parms
c a given bracket skips the bracketing (the current value 0.5 lies below MIN,
c so the range starts at -0.5); the report also goes into the log
log srch
search gib start 0.75 min 0.7 max 0.9 tol abc
log end
