ps_2_0
rep i0
endrep
