ps_3_0
mov r0, vPos[2]
mov r1, vFace[5]
mov r2, c[224]
mov r3, v[10]
