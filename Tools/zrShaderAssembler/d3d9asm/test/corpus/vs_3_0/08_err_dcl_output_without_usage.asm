vs_3_0
dcl o0
