ps_1_2
mov r0, r1_abs
