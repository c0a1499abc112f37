ps_1_4
texld r0[1], t0
texcrd r1.xy, t0[1]
phase
mov r0, 1 - c[1 - 1]
mov r1, c[1]_bx2
mov r2, -c[2]_bias.x
mov r3, v[1]_x2
bem r4.xy, c[1], r1
