read cmds.run

c
 Cont 
CONTINUE
data
