vs_2_x
setp_gt p1, r0, r1
