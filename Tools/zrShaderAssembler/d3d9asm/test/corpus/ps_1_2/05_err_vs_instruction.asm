ps_1_2
rcp r0, r1
