ps_2_x
texldl r0, t0, s0
