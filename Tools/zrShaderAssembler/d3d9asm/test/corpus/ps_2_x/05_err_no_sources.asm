ps_2_x
mov r0
mov r1, r2
