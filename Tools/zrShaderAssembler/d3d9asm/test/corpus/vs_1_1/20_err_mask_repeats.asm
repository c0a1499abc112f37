vs_1_1
mov r0.xx, r1
mov r0.yx, r1
