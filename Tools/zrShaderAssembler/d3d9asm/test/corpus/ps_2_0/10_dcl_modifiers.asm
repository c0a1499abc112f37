ps_2_0
dcl_sat t0
dcl_centroid_sat t1
dcl_pp_centroid t2
dcl s0
