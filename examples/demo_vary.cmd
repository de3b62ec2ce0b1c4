c Nested command file (READ examples/demo_vary.cmd): the varied-parameter list.
vary gxx scale 2
vary azz minimum 30 maximum 40 fdstep 1e-4
vary rbar
vary gxx
vary b0(1)
fix gxx
fix all
vary azz
