vs_2_x
+mov r0, r1
