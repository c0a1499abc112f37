vs_3_0
mov o[12], r0
mov o11[1], r1
mov r0, v15[1]
mov r1, r[1]
