c without a field the parameter check refuses; the slot stays used
basis print
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let b0 = 3400
basis
basis (11)
quit
