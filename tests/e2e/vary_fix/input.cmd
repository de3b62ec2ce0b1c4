vary gxx
vary gxx
vary c20
let c22 = 2.0
vary c22 scale 2 max 5 m -1 fdstep 1e-3
vary in2
vary cgtol
vary
vary foo
fix in2
vary azz minimum
vary azz max abc
vary azz step 1
vary azz(
fix gxx
fix gxx
fix gxx(2,1)
fix gxx(*,2)
fix gxx(2)
fix
fix all
fix gxx
vary g1
spectra 2
let gyy = 2.0
let gyy(2) = 2.1
vary gyy
vary gyy(1,1)
comp 2
vary rx(0,2)
vary rx(0,1)
vary rx(0,3)
let rx = 5
fix azz
fix all
fix c20
vary gib
vary lib
vary hwid
vary mwid
vary gxx
vary azz
vary axx
vary ayy
vary rx
vary ry
vary rz
vary pml
vary pmxy
vary pmzz
vary djf
vary djfprp
remove lib
