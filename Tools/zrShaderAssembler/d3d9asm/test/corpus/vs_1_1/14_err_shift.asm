vs_1_1
mov_x2 r0, r1
mov_pp r0, r1
