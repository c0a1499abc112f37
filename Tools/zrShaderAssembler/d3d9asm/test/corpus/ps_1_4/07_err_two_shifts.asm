ps_1_4
mov_x2_x4 r0, r1
