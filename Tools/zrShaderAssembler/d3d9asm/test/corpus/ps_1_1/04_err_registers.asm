ps_1_1
mov r2, r0
mov r0, t4
mov r0, c8
