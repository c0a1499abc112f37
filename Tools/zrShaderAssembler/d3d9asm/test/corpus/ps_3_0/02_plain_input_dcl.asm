ps_3_0
dcl v0
dcl_texcoord9 v9.zw
mov oC0, v9
