vs_1_1
add r0, r1, r2
sub r0, r1, -r2
mad r0, r1, r2, r3
mul r0.xyz, r1.x, r2.yzwx
rcp r1.w, r1.w
rsq r2.x, r2.z
dp4 r3.y, r4, c10
min r5, r6, r7
max r8, r9, r10
slt r11, r0, r1
sge r0, r1, r2
exp r0, r1.x
log r0, r1.y
lit r0, r1
dst r0, r1, r2
frc r0, r1
m4x3 r0.xyz, r1, c0
m3x4 r0, r1, c0
m3x3 r0.xyz, r1, c0
m3x2 r0.xy, r1, c0
expp r0, r1.z
logp r0, r1.w
nop
