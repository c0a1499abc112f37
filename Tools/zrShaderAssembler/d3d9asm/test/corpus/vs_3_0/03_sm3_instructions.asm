vs_3_0
sincos r0.xy, r1.x
abs r1, -r2_abs
(p0.z) nrm r2, r3
setp_ne p0.xy, r4, r5
breakp p0.x
