c two sets of a tilted director do not fit in the basis stores together
spectra 2
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let b0 = 3400
let in2 = 2
let psi = 30
let lemx,lomx,kmx,mmx,ipnmx = 16,15,6,6,2
basis (1)
basis (2) print
quit
