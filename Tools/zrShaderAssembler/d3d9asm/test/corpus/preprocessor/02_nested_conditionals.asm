vs_2_0
#define LEVEL 2
#if LEVEL > 1
#ifndef SKIP
mov r0, c0
#endif
#else
mov r0, c1
#endif
