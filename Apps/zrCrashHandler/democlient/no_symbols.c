/* A module with code but neither symbols nor exports: the crash handler's
   tests symbolise addresses inside it to see the address fall-backs. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    return reason != 0xFFFFFFFF;
}
