ps_1_3
tex t0
texm3x3pad t1, t0
texm3x3pad t2, t0
texm3x3 t3, t0
texdp3tex t1, t0
texreg2rgb t2, t0
texbeml t3, t2
