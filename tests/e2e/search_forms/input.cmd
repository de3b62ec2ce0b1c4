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
search rx
c an alias searches the row of its Cartesian slot and names itself in the table
search rbar tol 0.005 s 0.2
c a failed calculation ends the search and puts the value back (B0 stays 3400)
search b0 start 0 min 3000 max 3401
c the step given stays for the next search
status
parms
