vs_1_1
#include "wave_params.h"
#ifdef WAVES
#if WAVE_COUNT >
mov oPos, v0
#endif
#endif
#include "never_read.h"
#error never reported
