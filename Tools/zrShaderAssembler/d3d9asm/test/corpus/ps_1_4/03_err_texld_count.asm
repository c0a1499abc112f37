ps_1_4
texld r0
