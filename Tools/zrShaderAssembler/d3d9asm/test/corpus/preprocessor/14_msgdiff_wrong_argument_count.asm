vs_2_0
#define F(a, b) a
mov r0, F(r1)
