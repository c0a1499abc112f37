ps.1.1
def c0, 0.5, 0.5, 0.5, 1
mov_x2 r0, v0_bias
mul_sat r1.rgb, 1-r0, c0_bx2
+add_d2 r1.a, -v1_bias.a, t0.b
mad_x4 r0, -r1_bx2, c1, v1
lrp r0, c2, r0, -t1
cnd r0, r0.a, v0, c3
cmp r1, -r0, t2, c4
dp3_sat r0, r1_bx2, t3_bx2
dp4 r1, v0, c5
