vs_2_0
; _pp and a shift belong to the instruction, not to a source
dcl_position v0
dcl_normal v1
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
add r0, v1 _pp, c4
mad r1, v1, c5_x4, c6
mov oD0, r0
