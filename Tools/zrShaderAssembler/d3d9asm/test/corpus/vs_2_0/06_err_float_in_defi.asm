vs_2_0
defi i0, 1.5, 2, 3, 4
