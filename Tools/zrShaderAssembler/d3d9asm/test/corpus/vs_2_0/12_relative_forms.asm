vs_2_0
mova a0, c0
mov r0, c[a0.y]
mov r1, c[a0]
mov r2, c[a0.xy]
mov r3, c[3 + a0.z + 4]
mov r4, c5[a0.w].y
loop aL, i0
mov r5, c[aL + 1]
endloop
