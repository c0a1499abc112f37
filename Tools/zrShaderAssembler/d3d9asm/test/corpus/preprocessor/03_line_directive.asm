vs_2_0
#line 100 "other.vsh"
mov r0, r1, r2
