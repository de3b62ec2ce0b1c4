series iexp 2
series icomb 1
series npt1 4
series npt2 4
series init1 0
series init2 0
series stept1 10
series stept2 10
series weight 1
data shifted
c
