ps_2_0
rcp r0.x, c0.x
rsq r1.w, -c1.y
dp2add r2.x, r0, c2, c3.w
cmp r3, r2, c4, c5
lrp_sat r4, r3, c6, c7
pow r5.x, r4.x, c8.z
crs r6.xyz, r4, r5
nrm_pp r7, r6
sincos r8.xy, r7.x
abs r9, r8
min r10, r9, r8
max r11, r10, r9
frc r12, r11
exp r13, r12.x
log r14, r13.y
m4x4 r15, r14, c20
m3x3 r16.xyz, r15, c24
texkill r16
mov oDepth, r16.z
mov oC3, r31
