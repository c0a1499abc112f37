vs_2_0
#ifndef QUALITY
#error QUALITY is not set
#endif
#if !defined(FOG_MODE)
#error FOG_MODE is not set // say which
#endif
#define QUALITY 1
#define QUALITY 2
#pragma once
#unknown_directive
mov oPos, v0
