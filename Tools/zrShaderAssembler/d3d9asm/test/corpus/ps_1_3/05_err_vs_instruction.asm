ps_1_3
rcp r0, r1
