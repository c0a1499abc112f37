ps_1_1
; a tinted base texture: _sat written after the first of two sources
def c0, 0.8, 0.7, 0.6, 1
tex t0
mul r0, t0_sat, c0
mov r0.a, t0.a
