vs_1_1
(p0) mov r0, r1
