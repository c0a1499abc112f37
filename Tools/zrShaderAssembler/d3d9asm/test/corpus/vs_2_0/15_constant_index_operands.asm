vs_2_0
defi i1, 2, 0, 1, 0
defb b1, true
mova a0[0], r0
rep i0[1]
if b0[1]
callnz l0[1], b0[1]
endif
endrep
loop aL[0], i0[1]
sincos r0.xy, c[1].x, c[2], c[3]
endloop
call l1
ret
label l0[1]
mov oFog[1], r0.x
ret
