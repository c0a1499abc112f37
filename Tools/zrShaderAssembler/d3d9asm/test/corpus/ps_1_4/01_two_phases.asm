ps_1_4
def c0, 0.5, 0.25, 1, 0
texld r0, t0
texcrd r1.xyz, t1
texld r2, t2_dz
texld r3, t3.xyz
bem r4.xy, r0, r1
phase
texld r5, r0
mul_x8 r0, r0, c0
mad_d8 r1, r1, r2, r3
add_sat r2, -r0_bx2, c1
+mov r2.a, 1-r1.b
cnd r0, r0.a, r1, r2
dp3_x2 r1, r0_bx2, r1_bx2
