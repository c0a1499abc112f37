ps_1_4
mov r6, r0
mov r0, t6
