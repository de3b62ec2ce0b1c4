spectra 2
components 2
let b0 = 3400
let b0(2) = 3410.5
let g1 g2 g3 = 2.006 0.004 0.002
c a change of the second g value alone does not list the g line (its key is the first)
let g2(2) = 0.0045
let in2 = 2
let aprp apll = 6 33
let rx ry rz = 7.5 7.5 8.2
let c20(*,2) psi = 1.2 30
let oss = 7
let bed = 30
let t2edi t1edi = 6.5 5
let sitewg(*,2) = 0.5
let gib lib = 0.5 -0.1
let ipdf ml pml = nonbrownian 1 0.5
let ist djf = 2 7
series iexp 1 3
series icomb 1 -1
series npt1 64 128
series npt2 32 1
series init1 100 -12.5
series stept1 8 4.25
series init2 = 100, 0
series stept2 8
series tfix 250.5 1000
c the terminal listing, and no log yet
parms
log plist
c the command file, and the conversion listing in the log
parms plist
parms nodir/plist
log end
