vs_1_1
mov r0, r1 # the rest is dropped, line end too
mov r1, r2
mov r0, r1, r2
