vs_1_1
mov r0, v[16]
mov r1, c[-1]
mov r11[1], r0
mov oT7[1], r0
mov oPos[3], r0
