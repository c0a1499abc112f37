ps_1_3
mov r0, r1_abs
