ps_1_1
tex t0[1]
texcoord t1[1]
texm3x2pad t1[1], t0[1]_bx2
texm3x2tex t3, t0[1]_bx2
mov r0, c[3]_bx2
add r1, 1 - c[2], -c[3]_bias.x
cnd r0, r0.a, c[1], c[2]
mov r1[0], v[1]
