ps_3_0
mov r0, v[a0.x + 10]
