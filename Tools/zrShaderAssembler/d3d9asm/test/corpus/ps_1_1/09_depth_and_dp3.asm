ps_1_1
tex t0
texm3x2pad t1, t0
texm3x2depth t2, t0
texdp3 t3, t0
texreg2ar t1, t0
texreg2gb t2, t1
