old test spectrum
