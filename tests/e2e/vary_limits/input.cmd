c Limits far wider than the value: the bounded map of the fit cannot
c resolve RBAR 7.3 with a step of 1e-5 between -1e307 and 1e307 or -1e16
c and 1e16, nor just beyond 1.13e7; VARY refuses them and keeps the list.
c Limits of 1.1e7 are taken, and after FIX 1.2e7 with a step of 1e-4.
c The value's magnitude counts too: B0 3400 is resolved between -1e9 and
c 1e9 (a change of 3.4e-3 G is the smallest that counts there), not
c between -1e10 and 1e10.
let rbar = 7.3
let b0 = 3400
vary rbar min -1e307 max 1e307
vary rbar min -1e16 max 1e16
vary rbar min -1.2e7 max 1.2e7
vary rbar min -1.1e7 max 1.1e7
fix rbar
vary rbar min -1.2e7 max 1.2e7 fdstep 1e-4
vary b0 min -1e10 max 1e10
vary b0 min -1e9 max 1e9
