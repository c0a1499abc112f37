ps_3_0
dcl_color o0
