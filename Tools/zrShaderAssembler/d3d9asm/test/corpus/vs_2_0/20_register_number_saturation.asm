vs_2_0
dcl_texcoord2147483648 v0
mov r0, c2147483648
mov r1, c4294967294
mov r2, c2147483649[1]
mov r3, c[-2]
