         0
         4         1         4     f2 (MHz)                      
         8         1         8     f1 (MHz)                      
