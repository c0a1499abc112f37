vs_2_x
texld r0, r1, s0
