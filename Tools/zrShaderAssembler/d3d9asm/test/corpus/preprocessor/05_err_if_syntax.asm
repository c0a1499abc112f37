vs_2_0
#if (1
#endif
