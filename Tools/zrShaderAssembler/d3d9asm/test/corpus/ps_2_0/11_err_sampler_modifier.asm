ps_2_0
dcl_2d_pp s0
