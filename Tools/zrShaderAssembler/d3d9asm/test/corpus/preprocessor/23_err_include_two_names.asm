ps_2_0
#include "palette.h" "tables.h"
mov oC0, c0
