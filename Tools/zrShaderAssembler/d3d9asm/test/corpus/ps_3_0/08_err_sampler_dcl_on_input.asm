ps_3_0
dcl_2d v0
mov oC0, v0
