ps_2_0
def c0, 1, 0, 0, 1
dcl_2d s0
dcl_cube s1
dcl_volume s2
dcl t0.xy
dcl_pp t1
dcl_centroid t2.xyz
dcl v0
defi i0, 1, 2, 3, 4
defb b0, true
texld r0, t0, s0
texldp r1, t1, s1
texldb_pp r2, t2, s2
mul r0, r0, v0
mov oC0, r0
