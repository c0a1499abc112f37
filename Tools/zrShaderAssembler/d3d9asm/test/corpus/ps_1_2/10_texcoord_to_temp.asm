ps_1_2
texcoord r0
