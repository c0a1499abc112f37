ps_1_1
mov r0, 1-r1_bias
