vs_2_0
#define K(a, b) add a, b, b
K(r0,
  r1)
mov r0, r1, r2
