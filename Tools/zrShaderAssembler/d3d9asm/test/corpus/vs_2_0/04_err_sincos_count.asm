vs_2_0
sincos r0.xy, r1.x
