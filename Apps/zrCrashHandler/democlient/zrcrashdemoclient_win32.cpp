// zrCrashDemoClient.exe: a stand-in for the game client's side of the crash
// link on Windows, so that the crash handler can be watched and tested
// without the game.
//
//   zrCrashDemoClient MODE [--handler PATH] [--link NAME] [--depth N] [--linger]
//
// It creates the section NAME with the 48-byte record and the semaphores
// NAME-CrashNotify and NAME-CrashHandled, makes a handle of itself that the
// handler inherits, starts KelCrashHandler.exe (beside itself unless
// --handler says otherwise) with NAME, waits until the handler is ready,
// then:
//   segv      writes through a null pointer (an access violation), three calls deep
//   fpe       divides an integer by zero, three calls deep
//   overflow  recurses until its thread's stack is exhausted
//   notify    releases the notify semaphore without a crash
//   exit      simply ends
// Its unhandled-exception filter fills the record (with a handle of the
// crashed thread duplicated into the handler), releases NAME-CrashNotify and
// waits on NAME-CrashHandled. It prints "ready <handler's process id>" and
// "handled <microseconds> thread <id> pointers <address>" as the Linux one does.

#include "crash_link_record.h"
#include "democlient/crash_functions.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool gLinger = false;
zrCrashLinkRecord* gRecord = nullptr;
HANDLE gNotify = nullptr;
HANDLE gHandled = nullptr;
HANDLE gHandlerProcess = nullptr;

struct Options {
    CrashMode mode = CrashMode::Exit;
    std::wstring handler;
    std::wstring linkName;
    int depth = 0;
    bool linger = false;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "zrCrashDemoClient: %s (error %lu)\n", what, GetLastError());
    std::exit(3);
}

void writeLine(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

bool waitForHandled() { return WaitForSingleObject(gHandled, 60000) == WAIT_OBJECT_0; }

LONG WINAPI onCrash(EXCEPTION_POINTERS* pointers) {
    HANDLE thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), gHandlerProcess, &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    gRecord->threadHandle = reinterpret_cast<uint64_t>(thread);
    gRecord->threadId = GetCurrentThreadId();
    gRecord->exceptionPointersAddress = reinterpret_cast<uint64_t>(pointers);
    gRecord->crashed = 1;
    LARGE_INTEGER frequency, notified, released;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&notified);
    ReleaseSemaphore(gNotify, 1, nullptr);
    const bool handled = waitForHandled();
    QueryPerformanceCounter(&released);
    if (handled) {
        const auto micros = (released.QuadPart - notified.QuadPart) * 1000000 / frequency.QuadPart;
        writeLine("handled " + std::to_string(micros) + " thread " + std::to_string(GetCurrentThreadId()) +
                  " pointers " + std::to_string(reinterpret_cast<uint64_t>(pointers)) + "\n");
    }
    while (gLinger) Sleep(INFINITE);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::wstring besideThisProgram(const wchar_t* file) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring directory = self;
    return directory.substr(0, directory.find_last_of(L"\\/") + 1) + file;
}

Options parseOptions(int argc, wchar_t** argv) {
    static const struct {
        const wchar_t* name;
        CrashMode mode;
    } kModes[] = {{L"segv", CrashMode::Segv},
                  {L"fpe", CrashMode::Fpe},
                  {L"overflow", CrashMode::Overflow},
                  {L"notify", CrashMode::Notify},
                  {L"exit", CrashMode::Exit}};
    Options options;
    bool known = false;
    for (const auto& entry : kModes)
        if (argc > 1 && wcscmp(argv[1], entry.name) == 0) options.mode = entry.mode, known = true;
    if (!known) {
        std::fprintf(stderr, "usage: zrCrashDemoClient segv|fpe|overflow|notify|exit [--handler PATH] "
                             "[--link NAME] [--depth N] [--linger]\n");
        std::exit(2);
    }
    for (int i = 2; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--linger") {
            options.linger = true;
            continue;
        }
        if (i + 1 >= argc) std::exit(2);
        const wchar_t* value = argv[++i];
        if (option == L"--handler") options.handler = value;
        else if (option == L"--link") options.linkName = value;
        else if (option == L"--depth") options.depth = _wtoi(value);
        else std::exit(2);
    }
    if (options.linkName.empty()) options.linkName = L"KelCrashDemo-" + std::to_wstring(GetCurrentProcessId());
    if (options.handler.empty()) options.handler = besideThisProgram(L"KelCrashHandler.exe");
    return options;
}

void createLink(const std::wstring& name) {
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(zrCrashLinkRecord),
                                        name.c_str());
    if (section == nullptr) fail("CreateFileMappingW");
    gRecord = static_cast<zrCrashLinkRecord*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (gRecord == nullptr) fail("MapViewOfFile");
    std::memset(gRecord, 0, sizeof *gRecord);
    gNotify = CreateSemaphoreW(nullptr, 0, 2147483647, (name + L"-CrashNotify").c_str());
    gHandled = CreateSemaphoreW(nullptr, 0, 2147483647, (name + L"-CrashHandled").c_str());
    if (gNotify == nullptr || gHandled == nullptr) fail("CreateSemaphoreW");
    // A real handle of this process, inherited by the handler.
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        fail("DuplicateHandle");
    gRecord->processHandle = reinterpret_cast<uint64_t>(self);
    gRecord->processId = GetCurrentProcessId();
}

DWORD startHandler(const Options& options) {
    std::wstring commandLine = L"\"" + options.handler + L"\" \"" + options.linkName + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(options.handler.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        fail("cannot start the crash handler");
    CloseHandle(process.hThread);
    gHandlerProcess = process.hProcess;
    return process.dwProcessId;
}

void waitUntilReady(DWORD handlerId) {
    for (int waited = 0; waited < 30000; ++waited) {
        if (__atomic_load_n(&gRecord->handlerReady, __ATOMIC_ACQUIRE) != 0) {
            writeLine("ready " + std::to_string(handlerId) + "\n");
            return;
        }
        if (WaitForSingleObject(gHandlerProcess, 0) == WAIT_OBJECT_0) {
            std::fprintf(stderr, "zrCrashDemoClient: the crash handler ended before it was ready\n");
            std::exit(4);
        }
        Sleep(1);
    }
    std::fprintf(stderr, "zrCrashDemoClient: the crash handler did not become ready\n");
    std::exit(4);
}

DWORD WINAPI overflowThread(void* mode) {
    // Room for the filter once the stack is gone.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    return DWORD(demoDepth1(*static_cast<CrashMode*>(mode)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options = parseOptions(argc, argv);
    setExtraCrashDepth(options.depth);
    gLinger = options.linger;
    createLink(options.linkName);
    SetUnhandledExceptionFilter(onCrash);
    waitUntilReady(startHandler(options));

    switch (options.mode) {
    case CrashMode::Exit: return 0;
    case CrashMode::Notify:
        gRecord->crashed = 0;
        ReleaseSemaphore(gNotify, 1, nullptr);
        if (waitForHandled()) writeLine("handled\n");
        return 0;
    case CrashMode::Overflow: {
        HANDLE thread = CreateThread(nullptr, 256 * 1024, overflowThread, &options.mode,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        WaitForSingleObject(thread, INFINITE);
        return 0;
    }
    default: return demoDepth1(options.mode);
    }
}
