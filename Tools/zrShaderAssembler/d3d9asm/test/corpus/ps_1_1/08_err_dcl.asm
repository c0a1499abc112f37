ps_1_1
dcl t0
