vs_2_0
#if -1 < 0
mov r0, r1
#else
mov r0, r2
#endif
#if -1 == 0xffffffffffffffff
mov r1, r2
#endif
