c with the log open the messages go to the log and the terminal, the listing to the log only
let gxx,gyy,gzz = 2.0089,2.0061,2.0027
let b0 = 3400
let lemx = 2
log run
basis print
log end
quit
