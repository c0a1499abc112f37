vs_3_0
mov o12, r0
