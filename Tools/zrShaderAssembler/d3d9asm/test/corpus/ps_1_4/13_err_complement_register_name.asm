ps_1_4
mov r0, 1 - c[8]
mov r1, 1 - r7.x
mov r2, 1 - r0[a0.x]
mov r3, c[7]
mov r4, r5[1]
texld r5, t5[1]
