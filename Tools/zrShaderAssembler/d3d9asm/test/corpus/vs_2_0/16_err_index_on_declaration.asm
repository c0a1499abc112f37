vs_2_0
dcl_position v[2]
mov r0, v2
