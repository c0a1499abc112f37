vs_1_1
  #ifndef TERRAIN
	#  include "terrain.h"
  /* no terrain */ #error terrain \
  missing
  #endif
mov oPos, v0
