// constants first in the byte code
vs_1_1 ; version
def c0, 1.0, -2.5, .25, 3.
mov r0, c0 // use it
def c95, 0, 0.0, 1.f, -0
/* a block
   comment */ mov oPos, r0
