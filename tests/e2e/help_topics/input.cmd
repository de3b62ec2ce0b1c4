c every topic: the pause before line 21 takes the next terminal line, whatever it holds
help
quit
help F
help fit max
help Fit xyz
help xyz
c the parameter list pauses before lines 21, 41, 61 and 81
help param
one


four
help parameters rb
quit
