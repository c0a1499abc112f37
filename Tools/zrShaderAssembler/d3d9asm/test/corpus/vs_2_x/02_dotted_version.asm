vs.2.x
mov oPos, v0
sincos r0.x, r1.w, c0, c1
