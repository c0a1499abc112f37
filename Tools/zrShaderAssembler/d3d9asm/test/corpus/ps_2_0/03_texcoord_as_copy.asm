ps_2_0
texcoord t0.xy
tex r0
