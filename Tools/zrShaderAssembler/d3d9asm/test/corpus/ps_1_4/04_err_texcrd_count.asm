ps_1_4
texcrd r0
