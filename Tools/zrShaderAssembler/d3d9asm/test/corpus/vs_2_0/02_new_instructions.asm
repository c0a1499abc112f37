vs_2_0
dcl_texcoord v1
mova a0.xy, v1
mov r0, c[a0.y + 4]
mov r1, c[a0]
lrp r2, r0, r1, c0
pow r3.x, r0.x, r1.y
crs r4.xyz, r0, r1
sgn r5, r0, r1, r2
abs r6, -r0
nrm r7, r1
sincos r8.xy, r0.x, c10, c11
mov_sat_pp oPos, r8
