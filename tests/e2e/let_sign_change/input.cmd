c A change of sign is a change: after a calculation at C20 1, LET C20 = -1
c and FIT calculate anew; simu1.fit then holds the C20 -1 spectrum, the
c one a fresh run at C20 -1 writes.
echo off
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let in2,b0 = 2,3400
let rbar,n,nxy = 7,0,0
let t2edi,gib = 6.5,0.5
let nstep,cgtol = 200,1.0e-8
let c20 = 1
let lemx,lomx,kmx,mmx,ipnmx = 8,5,4,2,2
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
fit
let c20 = -1
fit
