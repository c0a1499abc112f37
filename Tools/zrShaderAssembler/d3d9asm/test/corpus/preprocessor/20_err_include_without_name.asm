ps_2_0
#include
mov oC0, c0
