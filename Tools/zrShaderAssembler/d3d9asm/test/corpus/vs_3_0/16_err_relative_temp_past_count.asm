vs_3_0
mov r0, v[a0.x + 16]
mov r40[a0.x], r0
mov r1, r4[a0.x]
mov o[a0.x + 12].x, r0
