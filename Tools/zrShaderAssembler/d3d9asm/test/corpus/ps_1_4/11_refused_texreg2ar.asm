ps_1_4
texreg2ar r0, r1
