vs_2_0
dcl_position o0
