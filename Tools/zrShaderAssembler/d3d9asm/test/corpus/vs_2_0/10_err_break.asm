vs_2_0
rep i0
break
endrep
