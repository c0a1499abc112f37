vs_2_0
mov r0, c[1 - 2 + a0.x]
mov r1, c[a0.x + 1 - 2]
mov r2, c[a0.x + -1]
mov r3, c3[-1 + a0.y + 4 - 1]
mov r4, c[16777216 + 1 + a0.x + 1]
mov r5, c[a0.x + 3000000000]
mov r6, c[16777217 - 1]
mov r7, c[2047 + 2]
