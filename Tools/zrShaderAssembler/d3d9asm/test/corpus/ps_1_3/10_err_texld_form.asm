ps_1_3
texld r0, t0, s0
