ps_1_1
mov r0, oT0[1]
