ps_3_0
dcl vFace
