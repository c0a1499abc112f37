ps_2_0
mov_x2 r0, r1
