vs_3_0
dcl_position v0
dcl_texcoord o3
mov o[3], r0
mov o10[1], v[15]
mov r0.x, -c[3].x
mov r1, c[3]_abs
mov r2, -c[3]_abs.yx
texldl r3, c[1], s0[1]
dcl_2d s1
