vs_1_1
mov c4, r0
