vs_2_0
#if ~0
#endif
