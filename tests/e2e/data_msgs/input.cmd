series
series step 4
series iexp 1 2
data x
spectra 3
series iexp 2 x =
series icomb 1
series npt1 8
series npt2 4
series init1 0
series init2 0
series stept1 10
series stept2 10
data good
series weight 1
data good bin nost what
data missing
data big
data high
data good.spc
data
series npt1 8 8 300
data good
data good
data good
series npt1 8
series iexp 2 2 1
data good
series iexp 2
data good Noscale
data
