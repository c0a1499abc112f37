ps_2_0
#include "palette.h" optional ; not part of the name
#include <tables.h> /* "kept" */ x
mov oC0, c0
