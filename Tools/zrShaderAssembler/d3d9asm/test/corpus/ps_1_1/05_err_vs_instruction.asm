ps_1_1
rcp r0, r1
