vs_2_0
#define MAD(d, a, b, c) \
  mad d, a, b, c
MAD(r0, r1, r2, r3)
MAD(oPos, r0, c0, c1)
