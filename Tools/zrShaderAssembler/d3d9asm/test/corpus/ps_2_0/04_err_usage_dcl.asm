ps_2_0
dcl_texcoord0 t0
