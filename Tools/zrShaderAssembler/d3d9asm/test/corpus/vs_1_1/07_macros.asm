vs_1_1
#define WORLD c0
#define XFORM(d, s) \
    m4x4 d, s, WORLD
#ifdef WORLD
XFORM(oPos, v0)
#else
nop
#endif
#undef WORLD
#if defined(WORLD) || 2 > 3
mov r0, r1, r2
#elif 1
mov oD0, v1
#endif
