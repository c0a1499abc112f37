vs_1_1
#define BASE 4
dcl_position v0
mov r0, c[5]
mov r1, c4[2]
add r2, c[2 + 10 + 12], r1[2]
mov r3, v[2]
mul r4.xy, -c[3].x, c[1 - 2 + 4].yzx
mad oPos, c[BASE + 3], v0, c[BASE - 1]
mov oT1[1], c[-3 + 5]
mov oD0[1], v15[0]
mov oFog[0], r0.x
