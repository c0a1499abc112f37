vs_1_1
foo r0, r1
