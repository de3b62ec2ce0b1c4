spherical g
spherical g
let g1 g2 g3 = 2.005 0.003 0.001
axial g
cartesian g
cart x
spher
cartesian rtensor
let rx ry rz = 7 8 9
spher r
axial r
comp 2
axial a
let aprp(0,2) = 6
cart a
log t2
spher a
log end
