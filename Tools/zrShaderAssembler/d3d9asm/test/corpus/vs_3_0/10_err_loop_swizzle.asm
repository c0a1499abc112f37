vs_3_0
loop aL, i0
mov r0, v[aL.x]
endloop
