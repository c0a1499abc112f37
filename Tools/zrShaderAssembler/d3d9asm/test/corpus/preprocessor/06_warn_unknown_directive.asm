vs_2_0
#foo bar
mov r0, r1
