ps.1.4
texkill r0
texcrd r5.rg, t1
texdepth r5
mov r0, t0_dw
mov r1, t1
mov r2, c7
