ps_2_0
#define PALETTE_HEADER "palette.h"
#include PALETTE_HEADER
mov oC0, c0
