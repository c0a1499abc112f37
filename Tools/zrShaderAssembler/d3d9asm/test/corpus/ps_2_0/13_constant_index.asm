ps_2_0
dcl t1
dcl_2d s1
texld r1, t1[0], s0[1]
mov r0, c[31]
mov oC0[1], r0
mov oDepth[0], c[0].x
