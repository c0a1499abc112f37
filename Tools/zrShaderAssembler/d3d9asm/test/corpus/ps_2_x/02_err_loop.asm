ps_2_x
loop aL, i0
endloop
