ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord1_centroid v1
dcl_color_pp v2
dcl_2d s0
dcl_cube s15
def c0, 0, 0.5, 1, 2
defi i0, 4, 0, 1, 0
texld_centroid r0, v0, s0
texldl r1, v1, s15
loop aL, i0
add r2, r2, v[aL]
endloop
cmp r3, vFace, c0.z, c0.x
add r4.xy, vPos, c0.y
mov_sat oC0, r0_abs
mov oC1, -r1_abs
mov oDepth, r2.x
