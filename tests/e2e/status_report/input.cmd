c defaults: nothing varied, no basis, no fit
status
log stat1
let gib lib hwid mwid = 0.5 0.25 1 2
let gxx gyy gzz = 2.0089 2.0061 2.0022
let axx ayy azz = 6 6 33
let rx ry rz = 8 8 8.5
vary gib scale 0.01
vary lib scale 12.5
vary hwid
vary mwid
vary gxx
vary gyy
vary gzz
vary axx
vary ayy
vary azz
vary rx fdstep 1e-3
vary rz scale -2
c twelve entries: the count takes two columns; the log gets no report
status
log end
fix all
vary c20
status
