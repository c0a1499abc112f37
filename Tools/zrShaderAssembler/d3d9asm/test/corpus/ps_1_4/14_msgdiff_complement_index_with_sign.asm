ps_1_4
mov r0, 1 - r0[1]_bx2
