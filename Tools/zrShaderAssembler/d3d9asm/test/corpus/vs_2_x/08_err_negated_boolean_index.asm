vs_2_x
callnz l0, !b0[1]
ret
label l0
ret
