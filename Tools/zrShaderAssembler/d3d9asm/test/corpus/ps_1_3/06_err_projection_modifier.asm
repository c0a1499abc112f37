ps_1_3
mov r0, t0_dz
