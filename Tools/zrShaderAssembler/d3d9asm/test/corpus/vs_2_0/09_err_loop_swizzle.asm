vs_2_0
loop aL, i0
mov r0, c[aL.x]
endloop
