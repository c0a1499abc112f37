// The Windows walk: StackWalk64 over the client's thread with the platform's
// own routines, and the debug help library's symbol handler for the client.

#include "stackwalk/stack_walk_target.h"

#include "utf.h"

#include <windows.h>
#include <dbghelp.h>

#include <fmt/format.h>

#include <cstring>
#include <vector>

namespace {

std::string narrow(const wchar_t* text, std::size_t length) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}
std::string narrow(const wchar_t* text) { return narrow(text, wcslen(text)); }
std::u16string wide(const std::string& text) { return utf8ToUtf16(text); }
const wchar_t* wideChars(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The system's description of the calling thread's last error, with its line break.
std::string lastErrorTextOf(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, error,
        0x400, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return fmt::format("unknown error 0x{:8X}", error);
    std::string text = narrow(buffer, length);
    LocalFree(buffer);
    return text;
}

class DbgHelpSymbolHandler final : public zrSymbolHandler {
public:
    explicit DbgHelpSymbolHandler(HANDLE process) : process_(process) {}

    bool symbolFromAddress(uint64_t address, uint64_t recordBytes, uint64_t maxNameCharacters,
                           zrSymbolRecord& symbol) override {
        std::vector<uint64_t> storage((recordBytes + 7) / 8, 0);  // zeroed and aligned for the record
        auto* info = reinterpret_cast<SYMBOL_INFOW*>(storage.data());
        info->SizeOfStruct = 88;
        info->MaxNameLen = ULONG(maxNameCharacters);
        DWORD64 displacement = 0;
        if (!SymFromAddrW(process_, address, &displacement, info)) return remember(false);
        symbol.address = info->Address;
        symbol.displacement = displacement;
        symbol.nameLength = info->NameLen;
        symbol.name = narrow(info->Name, std::min<uint64_t>(info->NameLen, maxNameCharacters));
        return true;
    }

    bool moduleFromAddress(uint64_t address, zrModuleRecord& record) override {
        IMAGEHLP_MODULEW64 module;
        std::memset(&module, 0, sizeof module);
        module.SizeOfStruct = 3264;
        if (!SymGetModuleInfoW64(process_, address, &module)) return remember(false);
        record.loadAddress = module.BaseOfImage;
        record.shortName = narrow(module.ModuleName);
        record.imagePath = narrow(module.ImageName[0] != L'\0' ? module.ImageName : module.LoadedImageName);
        return true;
    }

    std::size_t undecorate(const std::string& name, std::size_t capacity, std::string& undecorated) override {
        std::vector<wchar_t> buffer(capacity, L'\0');
        const DWORD length = UnDecorateSymbolNameW(wideChars(wide(name)), buffer.data(), DWORD(capacity), 0);
        if (length == 0) {
            remember(false);
            return 0;
        }
        undecorated = narrow(buffer.data(), length);
        return length;
    }

    std::optional<zrSourceLine> lineFromAddress(uint64_t address) override {
        IMAGEHLP_LINEW64 line;
        std::memset(&line, 0, sizeof line);
        line.SizeOfStruct = 40;
        DWORD displacement = 0;
        if (!SymGetLineFromAddrW64(process_, address, &displacement, &line)) return std::nullopt;
        return zrSourceLine{line.LineNumber, line.FileName != nullptr ? narrow(line.FileName) : std::string()};
    }

    zrImageBase imageBase(const zrModuleRecord& module) override {
        zrImageBase result;
        if (process_ == GetCurrentProcess()) {
            // The module is loaded here: its headers are in memory already.
            return headerBase(reinterpret_cast<void*>(module.loadAddress), result);
        }
        HANDLE file = CreateFileW(wideChars(wide(module.imagePath)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return failed(result, zrImageStep::OpenFile);
        HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (section == nullptr) {
            failed(result, zrImageStep::CreateSection);
            CloseHandle(file);
            return result;
        }
        void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
        if (view == nullptr)
            failed(result, zrImageStep::MapView);
        else
            headerBase(view, result);
        if (view != nullptr) UnmapViewOfFile(view);
        CloseHandle(section);
        CloseHandle(file);
        return result;
    }

    std::string lastErrorText() override { return lastErrorTextOf(lastError_); }

private:
    // Keeps the thread's last error of a failed call before anything else can change it.
    bool remember(bool succeeded) {
        if (!succeeded) lastError_ = GetLastError();
        return succeeded;
    }
    zrImageBase& failed(zrImageBase& result, zrImageStep step) {
        result.failedStep = step;
        result.error = lastErrorTextOf(GetLastError());
        return result;
    }
    zrImageBase& headerBase(void* image, zrImageBase& result) {
        const IMAGE_NT_HEADERS* headers = ImageNtHeader(image);
        if (headers == nullptr) return failed(result, zrImageStep::ImageHeader);
        result.preferredLoadAddress = headers->OptionalHeader.ImageBase;
        return result;
    }

    HANDLE process_;
    DWORD lastError_ = 0;
};

struct zrWindowsStackFrame final : zrStackFrame {
    STACKFRAME64 frame;
};

class StackWalk64Platform final : public zrStackWalkPlatform {
public:
    StackWalk64Platform(const zrWalkTarget& target, std::vector<uint8_t>& context)
        : process_(reinterpret_cast<HANDLE>(target.processHandle)),
          thread_(reinterpret_cast<HANDLE>(target.threadHandle)),
          context_(reinterpret_cast<CONTEXT*>(context.data())),
          symbols_(process_) {
        SymSetOptions(0x16);
        SymInitializeW(process_, nullptr, TRUE);
    }
    ~StackWalk64Platform() override { SymCleanup(process_); }

    std::shared_ptr<zrStackFrame> startFrame() override {
        auto frame = std::make_shared<zrWindowsStackFrame>();
        std::memset(&frame->frame, 0, sizeof frame->frame);
        frame->frame.AddrPC.Mode = AddrModeFlat;
        frame->frame.AddrFrame.Mode = AddrModeFlat;
        frame->frame.AddrStack.Mode = AddrModeFlat;
        frame->frame.AddrPC.Offset = context_->Rip;
        frame->frame.AddrStack.Offset = context_->Rsp;
        frame->frame.AddrFrame.Offset = context_->Rbp;
        return frame;
    }
    bool step(zrStackFrame& frame) override {
        return StackWalk64(IMAGE_FILE_MACHINE_AMD64, process_, thread_, &static_cast<zrWindowsStackFrame&>(frame).frame,
                           context_, nullptr, nullptr, nullptr, nullptr) != FALSE;
    }
    uint64_t programCounter(const zrStackFrame& frame) const override {
        return static_cast<const zrWindowsStackFrame&>(frame).frame.AddrPC.Offset;
    }
    uint64_t returnAddress(const zrStackFrame& frame) const override {
        return static_cast<const zrWindowsStackFrame&>(frame).frame.AddrReturn.Offset;
    }
    zrSymbolHandler& symbolHandler() override { return symbols_; }

private:
    HANDLE process_;
    HANDLE thread_;
    CONTEXT* context_;
    DbgHelpSymbolHandler symbols_;
};

}  // namespace

std::size_t threadContextBytes() { return sizeof(CONTEXT); }

std::unique_ptr<zrStackWalkPlatform> openStackWalkPlatform(const zrWalkTarget& target, std::vector<uint8_t>& context) {
    return std::make_unique<StackWalk64Platform>(target, context);
}
