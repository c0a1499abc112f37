ps_1_1
mov r0, r1_abs
