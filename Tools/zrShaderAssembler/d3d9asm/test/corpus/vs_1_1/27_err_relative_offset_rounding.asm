vs_1_1
mov r0, v[a0.x + 16777215 + 2]
mov r1, v[16777216 + 1 + a0.x + 1]
mov r2, v[a0.x + 3000000000]
mov r3, v4294967295[a0.x + 1]
mov r4, v[a0.x + 0 - 1]
mov r5, v16777217[a0.x + 1]
