ps_3_0
dcl_2d_pp s0
dcl_cube_centroid s1
dcl_texcoord_centroid v0
texld_pp r0, v0, s0
