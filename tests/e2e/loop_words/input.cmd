c a comment line
C another

  , ;	
/* a comment too
/ * is not
comment
qui
Spect 2
spectra 3.9
SPECTRA 12
spectra x
spectra 0
spectra
comp 2
components 5
COMP -1
comp
Echo hello, world
echo
uniform
