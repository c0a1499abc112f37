vs_1_1
mov r0, r1
lrp r0, r1, r2, r3
