vs_3_0
mov oPos, r0
mov oT0, r0
