vs_2_x
if_gt_sat r0.x, r1.x
endif
