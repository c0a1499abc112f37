ps_1_4
mov r0, t0
mov r1.xy, -t1_dz
mov r2, r1
texcrd r3, r2
