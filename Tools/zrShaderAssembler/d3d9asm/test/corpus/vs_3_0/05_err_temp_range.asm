vs_3_0
mov r32, r0
