vs_1_1
#include "common.inc"
mov oPos, v0
