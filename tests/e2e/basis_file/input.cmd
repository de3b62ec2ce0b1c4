c a pruned basis from an index file for spectrum 2, then a missing file
spectra 2
components 2
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let axx,ayy,azz = 5.6,5.3,33.8
let b0 = 3400
let in2 = 2
let lemx,lomx,kmx,mmx,ipnmx = 2,1,2,2,2
basis (2,0) three.indx PRINT
basis (1,1) nofile.indx
basis (1,2) Print
basis print print three.indx
basis
quit
