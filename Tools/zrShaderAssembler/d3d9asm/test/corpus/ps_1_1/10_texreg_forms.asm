ps_1_1
tex t0
texreg2ar t1, t0.x
texreg2gb t2, r0
texcoord_sat t3
texcoord_x2 t3
