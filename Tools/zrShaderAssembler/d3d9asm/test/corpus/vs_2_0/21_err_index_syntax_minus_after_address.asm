vs_2_0
mov r0, c[a0.x - 1]
