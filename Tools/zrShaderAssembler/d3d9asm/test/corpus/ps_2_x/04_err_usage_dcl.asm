ps_2_x
dcl_color v0
