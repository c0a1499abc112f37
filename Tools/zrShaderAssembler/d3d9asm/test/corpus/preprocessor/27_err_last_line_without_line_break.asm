ps_2_0
mov oC0, c0
#if (BLEND_STEPS