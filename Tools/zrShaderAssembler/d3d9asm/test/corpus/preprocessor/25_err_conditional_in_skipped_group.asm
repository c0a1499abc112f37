vs_2_0
#if 0
#if SHADOWS shadows are not ready
mov r0, c0
#endif
#endif
mov oPos, v0
