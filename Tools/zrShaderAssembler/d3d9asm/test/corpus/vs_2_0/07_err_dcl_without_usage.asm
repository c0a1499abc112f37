vs_2_0
dcl v0
