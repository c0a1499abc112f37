vs_2_0
#error stop here
