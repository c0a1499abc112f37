vs_2_0
#ifndef BLEND_STEPS
#define BLEND_STEPS 4
#endif BLEND_STEPS
mov oPos, v0
