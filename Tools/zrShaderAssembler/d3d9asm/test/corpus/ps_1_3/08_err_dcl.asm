ps_1_3
dcl t0
