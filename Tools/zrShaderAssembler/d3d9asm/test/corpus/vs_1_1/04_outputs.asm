vs_1_1
mov oPos, v0
mov oFog, v1.x
mov oPts, v1.y
mov oD0, v2
mov oD1.xyz, v3
mov oT7.xy, v4
mov oT0, v5
