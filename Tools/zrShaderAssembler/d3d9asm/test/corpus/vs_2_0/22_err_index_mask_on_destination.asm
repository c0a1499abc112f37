vs_2_0
mova a0[0].x, r0
