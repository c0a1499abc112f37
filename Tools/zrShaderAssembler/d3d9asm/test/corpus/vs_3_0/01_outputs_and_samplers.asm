vs_3_0
dcl_position v0
dcl_texcoord3 v1
dcl_position o0
dcl_texcoord0 o1.xy
dcl_color1 o2
dcl_2d s0
dcl_cube s3
def c10, 1, 0, 0.5, 2
texldl r0, v1, s0
mov o0, v0
mov o1.xy, r0
mov_sat o2, r0_abs
