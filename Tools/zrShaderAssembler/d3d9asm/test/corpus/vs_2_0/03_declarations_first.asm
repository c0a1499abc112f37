vs.2.0
mov r0, v0
defi i3, -1, 2147483647, 16, 0
dcl_blendweight1 v3
def c7, 0.5, 0.25, 0.125, 1
defb b15, false
dcl_tangent v4.xyz
mov oPos, r0
