c a tilted director: 1359 off-diagonal rows fit the working tables, the
c 2643 diagonal rows do not; a fit through the diagonal space is refused
c before anything is calculated with the limit named, and the session goes
c on
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7,0,0
let psi = 30
let nstep,cgtol = 100,1.0e-4
let lemx,lomx,kmx,mmx,ipnmx = 12,9,8,4,2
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
search gib
status
quit
