ps_1_1
mov r0, c[a0.x]
