vs_3_0
defi i0, 4, 0, 1, 0
mova a0.x, c0.x
mov o[a0.x + 12], r0
loop aL, i0
add r0, v15[aL + 1], r2
mov o[aL + 20], v[aL + 30]
endloop
mov o20[a0.x], v30[a0.x]
mov r1, v[a0.x + 2048]
mov o[a0.x + -1], r1
