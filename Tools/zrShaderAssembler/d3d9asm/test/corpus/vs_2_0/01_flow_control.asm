vs_2_0
dcl_position v0
defi i0, 4, 0, 1, 0
defb b0, true
rep i0
add r0, r0, c1
endrep
loop aL, i0
add r1, r1, c[aL + 2]
endloop
if b0
mov r2, c3
else
mov r2, c4
endif
call l1
callnz l2, !b1
mov oPos, v0
ret
label l1
mov r3, c5
ret
label l2
ret
