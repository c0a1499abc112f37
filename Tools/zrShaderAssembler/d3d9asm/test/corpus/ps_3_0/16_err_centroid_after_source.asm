ps_3_0
dcl_texcoord0 v0
dcl_2d s0
texld r0, v0, s0
add r1, v0_centroid, c0
mul oC0, r0, r1
