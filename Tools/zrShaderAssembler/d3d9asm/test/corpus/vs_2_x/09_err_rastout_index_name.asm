vs_2_x
mov oPos[2], r0
mov oPos[3], r1
setp_gt p0[0], r0, r1
