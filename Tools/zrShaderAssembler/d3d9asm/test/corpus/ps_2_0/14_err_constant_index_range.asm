ps_2_0
mov r0, c[32]
mov oC3[1], r0
mov oDepth[1], r0
mov r1, v[2]
