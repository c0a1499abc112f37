ps_1_4
tex r0, t0
