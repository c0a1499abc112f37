vs_3_0
mov o[aL].xy, r0
