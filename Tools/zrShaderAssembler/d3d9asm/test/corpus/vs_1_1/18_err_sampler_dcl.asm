vs_1_1
dcl_2d s0
