ps_2_x
dcl t0
dcl_2d s0
setp_gt p0, t0, c0
(p0) texld r0, t0, s0
dsx r1, t0
dsy r2, t0
texldd r3, t0, s0, r1, r2
if_lt r3.x, c1.x
rep i0
breakp !p0.y
break_ne r3.y, c2.y
endrep
else
mov r3, c3
endif
call l5
mov oC0, r3
ret
label l5
ret
