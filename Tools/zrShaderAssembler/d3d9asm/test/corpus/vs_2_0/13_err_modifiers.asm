vs_2_0
mov_pp r0, r1
mov_centroid r0, r1
mov_x2 r0, r1
mov_sat_pp r0, r1
