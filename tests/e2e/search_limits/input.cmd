c dat1.spc is the data set of the search_recover case (RBAR 7.5, GIB 0.8)
let b0 = 3400
let gxx gyy gzz = 2.0089 2.0061 2.0022
let in2 = 2
let axx ayy azz = 6 6 33
let rbar n nxy = 7.4 0 0
let lemx lomx kmx mmx ipnmx = 6 3 2 2 2
let nstep cgtol = 60 1e-4
let gib lib = 0.8 0.3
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
data dat1 noshift
c the tensor is in spherical form: its Cartesian name is refused
c a step too small to change the value is refused, as is a value at MAX
search gib step 1e-20
search gib max 0.8 step 0.1
c a step far past the range starts the bracket at MAX: no point outside
c the range is evaluated
search gib step 1e300
c limits whose width is not a finite number are refused at VARY, and so
c are limits too wide for the map to resolve the value
vary gib min -1e308 max 1e308
vary gib min -1e300 max 1e300
quit
