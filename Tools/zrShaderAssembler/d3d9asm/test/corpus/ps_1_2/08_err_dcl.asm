ps_1_2
dcl t0
