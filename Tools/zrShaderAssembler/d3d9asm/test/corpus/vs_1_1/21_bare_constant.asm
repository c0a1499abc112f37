vs_1_1
mov r0, c
mov r1, c.x
mov r2, v
