// The link on Windows: the client's named section N holds the record, and
// the named semaphores N-CrashNotify and N-CrashHandled carry the hand-shake.

#include "crash_link.h"

#include "exceptions.h"
#include "stackwalk/diagnostics.h"
#include "utf.h"

#include <windows.h>

#include <fmt/format.h>

#include <memory>

namespace {

std::wstring wideName(const std::string& name) {
    const std::u16string text = utf8ToUtf16(name);
    return std::wstring(text.begin(), text.end());
}

// Each semaphore handle lives in a small heap cell of its own.
std::unique_ptr<HANDLE> openOrCreateSemaphore(const std::string& name) {
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 2147483647, wideName(name).c_str());
    if (semaphore == nullptr) return nullptr;
    return std::make_unique<HANDLE>(semaphore);
}

}  // namespace

zrLinkNameRules nativeLinkNameRules() { return zrLinkNameRules::Windows; }

struct zrCrashLink::Impl {
    std::string name;
    std::unique_ptr<HANDLE> notify;
    std::unique_ptr<HANDLE> handled;
    void* view = nullptr;
    HANDLE section = nullptr;

    ~Impl() {
        if (view != nullptr) UnmapViewOfFile(view);
        if (section != nullptr) CloseHandle(section);
        if (notify) CloseHandle(*notify);
        if (handled) CloseHandle(*handled);
    }
};

zrCrashLink::zrCrashLink(const std::string& linkName) : impl_(std::make_unique<Impl>()) {
    impl_->name = linkName;
    impl_->notify = openOrCreateSemaphore(notifySemaphoreName(linkName));
    if (!impl_->notify) throw qmOSException();
    impl_->handled = openOrCreateSemaphore(handledSemaphoreName(linkName));
    if (!impl_->handled) throw qmOSException();
}

zrCrashLink::~zrCrashLink() = default;

zrCrashLinkRecord* zrCrashLink::mapRecord() {
    impl_->section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, wideName(impl_->name).c_str());
    if (impl_->section != nullptr)
        impl_->view = MapViewOfFile(impl_->section, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(zrCrashLinkRecord));
    if (impl_->view == nullptr) {
        writeDiagnostic(fmt::format("Cannot open the crash link section {} (error {})\n", impl_->name, GetLastError()));
        return nullptr;
    }
    return static_cast<zrCrashLinkRecord*>(impl_->view);
}

void zrCrashLink::waitForClient() {
    const auto* record = static_cast<const zrCrashLinkRecord*>(impl_->view);
    const HANDLE objects[2] = {reinterpret_cast<HANDLE>(record->processHandle), *impl_->notify};
    // However the wait ends, the crashed flag tells what happened.
    WaitForMultipleObjects(2, objects, FALSE, INFINITE);
}

// A Windows record's handles are the client's to make usable; the report
// reads through them and never trusts its addresses, so nothing is refused.
std::string zrCrashLink::refusal(const zrCrashLinkRecord&) { return {}; }

void zrCrashLink::releaseHandled() { ReleaseSemaphore(*impl_->handled, 1, nullptr); }
