ps_3_0
defi i0, 4, 0, 1, 0
loop aL, i0
mov r0, v[aL + 10]
add r1, v12[aL + 3], c[3]
mov r2, v[aL + 2100]
endloop
