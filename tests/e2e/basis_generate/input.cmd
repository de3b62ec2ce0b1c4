c a nitroxide with a tilted diffusion frame and small limits
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let b0 = 3400
let in2 = 2
let rx,ry,rz = 8,8,8
let bed = 30
let lemx,lomx,kmx,mmx,ipnmx = 3,2,3,4,2
basis print
basis
quit
