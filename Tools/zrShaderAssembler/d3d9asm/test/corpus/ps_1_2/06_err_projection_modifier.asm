ps_1_2
mov r0, t0_dz
