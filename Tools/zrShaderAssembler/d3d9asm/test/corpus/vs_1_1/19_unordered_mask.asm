vs_1_1
mov r0.xzy, r1
mov r1.xwz, r2
mov r2.yzwz, r3
mov r3. x y, r4. w z
