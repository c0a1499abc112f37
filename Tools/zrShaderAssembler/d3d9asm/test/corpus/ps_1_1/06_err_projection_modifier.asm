ps_1_1
mov r0, t0_dz
