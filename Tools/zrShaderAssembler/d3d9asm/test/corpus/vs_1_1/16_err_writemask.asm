vs_1_1
mov r0.yx, r1
