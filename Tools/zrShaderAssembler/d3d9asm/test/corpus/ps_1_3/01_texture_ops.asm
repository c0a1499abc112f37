ps_1_3
tex t0
texcoord t1
texkill t2
texbem t3, t0
mul r0, t0, v0
add r1, t3, -c1
