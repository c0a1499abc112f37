vs_3_0
mov r0, r1[a0.x]
