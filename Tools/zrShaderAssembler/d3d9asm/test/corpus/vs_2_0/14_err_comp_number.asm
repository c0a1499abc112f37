vs_2_0
mov r0, 2-r1
