ps_3_0
dcl_texcoord v0
dcl_2d s0
texld r0, v[0], s0[0]
mov r1, vPos[1]
mov r2, vFace[0]
mov r3, v[9]
mov r4, c[223]
