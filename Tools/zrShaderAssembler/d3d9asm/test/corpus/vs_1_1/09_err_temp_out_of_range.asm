vs_1_1
mov r12, r0
mov r0, v16
