ps_1_4
texm3x2pad r0, r1
