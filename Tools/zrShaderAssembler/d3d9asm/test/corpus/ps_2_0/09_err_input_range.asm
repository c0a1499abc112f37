ps_2_0
mov r0, v2
mov oC4, r0
