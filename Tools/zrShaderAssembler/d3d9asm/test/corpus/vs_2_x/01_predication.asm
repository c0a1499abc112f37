vs_2_x
dcl_position v0
setp_lt p0, v0, c0
(p0) mov r0, v0
(!p0.y) add r1, r0, c1
if p0.x
mov r2, c2
endif
if_ge r0.x, c3.y
break_eq r0.w, c4.w
endif
rep i1
breakp !p0.z
break
endrep
callnz l3, p0.w
mov oPos, r0
ret
label l3
ret
