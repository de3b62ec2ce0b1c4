c Result files and links: simu1.fit is a link to other/simu1.fit, which
c FIT replaces while the link stays a link. Links planted under the names
c name.tmp (simu1.fit.tmp, other/simu1.fit.tmp, keep.run.tmp, all to
c victim.txt) are never followed: victim.txt and the planted links stay as
c they were, and no temporary file is left.
let gxx gyy gzz = 2.0061 2.0061 2.0061
let axx ayy azz = 15.0 15.0 15.0
let rx ry rz = 8.0 8.0 8.0
let b0 in2 t2edi = 3400 2 7.1496497544
let nstep cgtol = 100 1.0e-10
let lemx lomx kmx mmx ipnmx = 4 0 2 2 2
series iexp 0
series icomb 1
series npt1 16
series npt2 1
series init1 0
series stept1 4
series init2 0
series stept2 4
series tfix 0
basis
parms keep
fit
echo still here
