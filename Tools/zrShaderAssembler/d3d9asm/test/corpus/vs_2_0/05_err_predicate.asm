vs_2_0
setp_gt p0, r0, r1
