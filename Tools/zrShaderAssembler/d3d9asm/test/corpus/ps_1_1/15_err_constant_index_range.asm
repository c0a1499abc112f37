ps_1_1
mov r0, c[8]
mov r1, t3[1]
mov r1[1], r0
mov r0, c[4.5 + 4.5]
mov r0, c[0.4 - 1]
mov r1, a0[1]
mov r0, c3000000000
