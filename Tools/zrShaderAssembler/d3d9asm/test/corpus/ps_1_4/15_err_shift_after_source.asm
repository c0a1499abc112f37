ps_1_4
texld r0, t0
texld r1, t1
mad r0, r0_x4, r1, c0
