ps_1_2
tex t0
texm3x3pad t1, t0
texm3x3pad t2, t0
texm3x3vspec t3, t0
texm3x2tex t2, t1
texm3x3tex t3, t0
