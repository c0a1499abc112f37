vs_2_0
#define BASE 4
#define ROW(n) c[n + BASE]
#define FIELD(r, n) r[n]
mov r0, c[BASE + 3]
mov r1, ROW(2)
mov r2, FIELD(c, BASE - 1 + a0.x)
mov r3, ROW(-BASE)
