vs.1.1
dcl_position v0
mov a0.x, v0.x
mov r0, c[a0.x + 12]
mov r1, c[a0.x]
mov r2, c3[a0.x].zyxw
add oPos, r0, c[5 + a0.x]
