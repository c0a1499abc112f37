vs_2_0
mov r0, c[aL + 3.4]
mov r1, c[-2.5 + 1]
mov r2, c[
0.75 ] @
mov r3, c[a0.x + 1f]
