#include "dpi_awareness.h"

#include "utf.h"

#include <windows.h>

struct zrDpiFunctions::Impl {
    std::array<HMODULE, kDpiEntryCount> libraries = {};
    std::array<FARPROC, kDpiEntryCount> entries = {};

    void load() {
        for (size_t i = 0; i < kDpiEntryCount; ++i) {
            const std::u16string library = utf8ToUtf16(kDpiEntryNames[i].library);
            HMODULE handle = LoadLibraryW(reinterpret_cast<const wchar_t*>(library.c_str()));
            if (handle == nullptr)
                continue;
            FARPROC entry = GetProcAddress(handle, kDpiEntryNames[i].entryPoint);
            if (entry == nullptr) {
                FreeLibrary(handle);
                continue;
            }
            libraries[i] = handle;
            entries[i] = entry;
        }
    }

    void release() {
        for (size_t i = kDpiEntryCount; i-- > 0;) {
            if (libraries[i] != nullptr)
                FreeLibrary(libraries[i]);
            libraries[i] = nullptr;
            entries[i] = nullptr;
        }
    }

    zrDpiSetupCalls calls() const {
        zrDpiSetupCalls calls;
        if (auto entry = entries[kSetProcessDpiAwarenessContext]) {
            using Function = BOOL(WINAPI*)(HANDLE);
            calls.setProcessDpiAwarenessContext = [function = reinterpret_cast<Function>(entry)](intptr_t context) {
                return static_cast<int32_t>(function(reinterpret_cast<HANDLE>(context)));
            };
        }
        if (auto entry = entries[kSetProcessDpiAwareness]) {
            using Function = HRESULT(WINAPI*)(int);
            calls.setProcessDpiAwareness = [function = reinterpret_cast<Function>(entry)](int32_t awareness) {
                return static_cast<uint32_t>(function(awareness));
            };
        }
        calls.setProcessDpiAware = [] { return SetProcessDPIAware() != FALSE; };
        calls.lastError = [] { return static_cast<uint32_t>(GetLastError()); };
        return calls;
    }
};

zrDpiFunctions::zrDpiFunctions() : impl_(std::make_unique<Impl>()) {
    impl_->load();
    try {
        runDpiSetup(impl_->calls());
    } catch (...) {
        impl_->release();
        throw;
    }
}

zrDpiFunctions::~zrDpiFunctions() { impl_->release(); }

void* zrDpiFunctions::Entry(zrDpiEntry entry) const {
    return entry < kDpiEntryCount ? reinterpret_cast<void*>(impl_->entries[entry]) : nullptr;
}
