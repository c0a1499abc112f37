vs_3_0
dcl_texcoord v0
dcl_texcoord1 o0
dcl_texcoord2 o1
dcl_texcoord3 o2
defi i0, 3, 0, 1, 0
mova a0.x, c0.x
loop aL, i0
mov o[aL], v[aL]
mov r0, v2[aL].yzwx
mov r1, c[aL + 8]
endloop
mov o1[a0.x], v[a0.x]
mov r31, -c300[a0.w].x
