// Without an include handler each #include fails on its own line, and the
// lines after it are still read.
vs_1_1
#include "common_constants.h"
#include <lighting.h>
dcl_position v0
m4x4 oPos, v0, c0
