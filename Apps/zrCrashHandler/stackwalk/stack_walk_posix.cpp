// The Linux walk: libunwind's remote unwinding steps through the client's
// stack one frame at a time, which is exactly the walk step the iterator
// asks for; elfutils' libdwfl names modules, symbols and source lines. Both
// read the client through process_vm_readv, never by stopping it: the
// crashed thread waits in its signal handler while the walk runs.

#include "stackwalk/stack_walk_target.h"

#include "paths.h"
#include "stackwalk/process_memory.h"
#include "stackwalk/process_task_posix.h"

#include <cxxabi.h>
#include <elf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <libunwind-ptrace.h>
#include <libunwind.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <mutex>
#include <unordered_map>

namespace {

std::string errnoText(int error) { return std::string(std::strerror(error)) + "\n"; }

// Reads of the client in whole pages: the unwinder asks for one word at a
// time, mostly from the same few stack pages.
class PageCache {
public:
    explicit PageCache(zrWalkTarget target) : target_(target) {}

    bool readWord(uint64_t address, uint64_t& value) {
        if (address % 8 != 0 || address > UINT64_MAX - 8) return readProcessMemory(target_, address, &value, 8);
        const uint64_t base = address & ~(kPageBytes - 1);
        auto page = pages_.find(base);
        if (page == pages_.end()) {
            Page bytes{};
            if (!readProcessMemory(target_, base, bytes.data(), bytes.size()))
                return readProcessMemory(target_, address, &value, 8);
            page = pages_.emplace(base, bytes).first;
        }
        std::memcpy(&value, page->second.data() + (address - base), 8);
        return true;
    }

private:
    static constexpr uint64_t kPageBytes = 4096;
    using Page = std::array<uint8_t, kPageBytes>;
    zrWalkTarget target_;
    std::unordered_map<uint64_t, Page> pages_;
};

// ---- symbols -------------------------------------------------------------

// Where a module lies in the client, for the unwind table of a module whose
// file cannot be opened.
struct ModuleRange {
    uint64_t start = 0;
    uint64_t end = 0;
};
using ModuleRangeLookup = std::function<std::optional<ModuleRange>(uint64_t address)>;

constexpr std::string_view kDeletedMark = " (deleted)";

// The executable of the task as the kernel names it ("/path (deleted)" once
// its file is gone), and a descriptor of it that works even then.
std::string executableLink(uint32_t taskId) {
    char link[4096];
    const ssize_t length = readlink(fmt::format("/proc/{}/exe", taskId).c_str(), link, sizeof link);
    return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : std::string();
}

int openExecutable(uint32_t taskId) { return open(fmt::format("/proc/{}/exe", taskId).c_str(), O_RDONLY | O_CLOEXEC); }

// A module's file as the walk may open it: a deleted executable through the
// task's exe link, anything else by its path.
int openModuleFile(uint32_t taskId, const std::string& path) {
    if (path.ends_with(kDeletedMark) && path == executableLink(taskId)) return openExecutable(taskId);
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// libdwfl finds a module's file by the path of its mapping, which a file
// deleted after loading no longer has; a program rebuilt while it ran still
// has its executable open in the kernel.
uint32_t gElfTaskId = 0;
int findElf(Dwfl_Module* module, void** userData, const char* name, Dwarf_Addr base, char** fileName, Elf** elf) {
    const int fd = dwfl_linux_proc_find_elf(module, userData, name, base, fileName, elf);
    if (fd >= 0 || *elf != nullptr || name == nullptr || gElfTaskId == 0) return fd;
    const std::string path(name);
    if (!path.ends_with(kDeletedMark) || path != executableLink(gElfTaskId)) return fd;
    return openExecutable(gElfTaskId);
}

class DwflSymbolHandler final : public zrSymbolHandler {
public:
    explicit DwflSymbolHandler(uint32_t taskId) {
        // A crash handler must not go looking for debug information on the
        // network; local files serve.
        unsetenv("DEBUGINFOD_URLS");
        taskId_ = taskId;
        gElfTaskId = taskId;
        dwfl_ = dwfl_begin(&kCallbacks);
        if (dwfl_ == nullptr) return;
        dwfl_report_begin(dwfl_);
        dwfl_linux_proc_report(dwfl_, static_cast<pid_t>(taskId));
        dwfl_report_end(dwfl_, nullptr, nullptr);
    }
    ~DwflSymbolHandler() override {
        if (dwfl_ != nullptr) dwfl_end(dwfl_);
    }

    bool symbolFromAddress(uint64_t address, uint64_t, uint64_t maxNameCharacters, zrSymbolRecord& symbol) override {
        Dwfl_Module* module = moduleAt(address);
        if (module == nullptr) return false;
        GElf_Off offset = 0;
        GElf_Sym elfSymbol;
        const char* name = dwfl_module_addrinfo(module, address, &offset, &elfSymbol, nullptr, nullptr, nullptr);
        if (name == nullptr) {
            lastError_ = fmt::format("no symbol covers address 0x{:X}\n", address);
            return false;
        }
        symbol.address = address - offset;
        symbol.displacement = offset;
        symbol.nameLength = std::strlen(name);
        symbol.name.assign(name, std::min<uint64_t>(symbol.nameLength, maxNameCharacters));
        return true;
    }

    bool moduleFromAddress(uint64_t address, zrModuleRecord& record) override {
        Dwfl_Module* module = moduleAt(address);
        if (module == nullptr) return false;
        Dwarf_Addr low = 0;
        const char* name = dwfl_module_info(module, nullptr, &low, nullptr, nullptr, nullptr, nullptr, nullptr);
        record.loadAddress = low;
        record.imagePath = name != nullptr ? name : "";
        std::string shortName = fileName(record.imagePath);
        if (shortName.ends_with(kDeletedMark)) shortName.resize(shortName.size() - kDeletedMark.size());
        record.shortName = shortName;
        return true;
    }

    // Demangles C++ names and drops the symbol version ("@@GLIBC_2.34") that
    // the dynamic symbol table adds to a name.
    std::size_t undecorate(const std::string& decorated, std::size_t capacity, std::string& undecorated) override {
        const std::string name = decorated.substr(0, decorated.find('@'));
        if (name.rfind("_Z", 0) != 0) {
            undecorated = name.substr(0, capacity);
            return undecorated.size();
        }
        int status = 0;
        char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (demangled == nullptr) {
            lastError_ = status == -2 ? "not a valid decorated name\n" : "the name could not be undecorated\n";
            return 0;
        }
        undecorated.assign(demangled, std::min(std::strlen(demangled), capacity));
        std::free(demangled);
        return undecorated.size();
    }

    std::optional<zrSourceLine> lineFromAddress(uint64_t address) override {
        Dwfl_Module* module = containingModule(address);
        Dwfl_Line* line = module == nullptr ? nullptr : dwfl_module_getsrc(module, address);
        int lineNumber = 0;
        const char* file =
            line == nullptr ? nullptr : dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
        if (file == nullptr || lineNumber <= 0) return std::nullopt;
        return zrSourceLine{static_cast<uint32_t>(lineNumber), file};
    }

    // The lowest address a PT_LOAD segment asks for: where the module's
    // addresses start in its file, as addr2line takes them.
    zrImageBase imageBase(const zrModuleRecord& module) override {
        zrImageBase result;
        const int fd = openModuleFile(taskId_, module.imagePath);
        if (fd < 0) {
            result.failedStep = zrImageStep::OpenFile;
            result.error = errnoText(errno);
            return result;
        }
        struct stat status;
        void* view = MAP_FAILED;
        if (fstat(fd, &status) == 0 && status.st_size > 0)
            view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            result.failedStep = zrImageStep::MapView;
            result.error = errnoText(errno != 0 ? errno : EINVAL);
            close(fd);
            return result;
        }
        result.preferredLoadAddress = lowestLoadAddress(static_cast<const uint8_t*>(view), status.st_size);
        if (!result.preferredLoadAddress) {
            result.failedStep = zrImageStep::ImageHeader;
            result.error = "not an ELF image with loadable segments\n";
        }
        munmap(view, static_cast<size_t>(status.st_size));
        close(fd);
        return result;
    }

    std::string lastErrorText() override { return lastError_; }

    // Whether some module of the process holds the address.
    bool holdsAddress(uint64_t address) const { return containingModule(address) != nullptr; }

    std::optional<ModuleRange> moduleRange(uint64_t address) const {
        Dwfl_Module* module = containingModule(address);
        Dwarf_Addr low = 0, high = 0;
        if (module == nullptr ||
            dwfl_module_info(module, nullptr, &low, &high, nullptr, nullptr, nullptr, nullptr) == nullptr)
            return std::nullopt;
        return ModuleRange{low, high};
    }

private:
    static std::optional<uint64_t> lowestLoadAddress(const uint8_t* image, off_t size) {
        Elf64_Ehdr header;
        if (size < static_cast<off_t>(sizeof header)) return std::nullopt;
        std::memcpy(&header, image, sizeof header);
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
            header.e_phentsize != sizeof(Elf64_Phdr))
            return std::nullopt;
        std::optional<uint64_t> lowest;
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            const uint64_t at = header.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr);
            if (at > uint64_t(size) || uint64_t(size) - at < sizeof(Elf64_Phdr)) return std::nullopt;
            Elf64_Phdr segment;
            std::memcpy(&segment, image + at, sizeof segment);
            if (segment.p_type == PT_LOAD && (!lowest || segment.p_vaddr < *lowest)) lowest = segment.p_vaddr;
        }
        return lowest;
    }

    // libdwfl answers an address above every module, or in a gap between
    // modules (the stack, the heap), with the module below it; only a module
    // whose range holds the address counts.
    Dwfl_Module* containingModule(uint64_t address) const {
        Dwfl_Module* module = dwfl_ == nullptr ? nullptr : dwfl_addrmodule(dwfl_, address);
        Dwarf_Addr low = 0, high = 0;
        if (module == nullptr ||
            dwfl_module_info(module, nullptr, &low, &high, nullptr, nullptr, nullptr, nullptr) == nullptr ||
            address < low || address >= high)
            return nullptr;
        return module;
    }

    Dwfl_Module* moduleAt(uint64_t address) {
        Dwfl_Module* module = containingModule(address);
        if (module == nullptr) lastError_ = fmt::format("no module holds address 0x{:X}\n", address);
        return module;
    }

    static inline char* debuginfoPath_ = nullptr;
    static inline const Dwfl_Callbacks kCallbacks = {
        findElf, dwfl_standard_find_debuginfo, nullptr, &debuginfoPath_};
    uint32_t taskId_ = 0;
    Dwfl* dwfl_ = nullptr;
    std::string lastError_;
};

// ---- the walk step -------------------------------------------------------

// libunwind's search of a binary-search table of FDEs in the target's memory,
// which its ptrace helpers use for the tables they read from files.
extern "C" int _Ux86_64_dwarf_search_unwind_table(unw_addr_space_t space, unw_word_t ip, unw_dyn_info_t* info,
                                                  unw_proc_info_t* procInfo, int needUnwindInfo, void* argument);


// Where a walk's accessors find their state: libunwind hands them either the
// argument of unw_init_remote or, inside its ptrace helpers, the helpers' own
// argument.
class RemoteUnwind;
std::mutex registryMutex;
std::vector<RemoteUnwind*> registry;

class RemoteUnwind {
public:
    RemoteUnwind(const zrWalkTarget& target, const std::vector<uint8_t>& context)
        : target_(target), memory_(target), helpers_(_UPT_create(static_cast<pid_t>(clientTaskId(target)))) {
        std::memcpy(&context_, context.data(), std::min(context.size(), sizeof context_));
        addressSpace_ = unw_create_addr_space(&accessors_, 0);
        if (addressSpace_ != nullptr) unw_set_caching_policy(addressSpace_, UNW_CACHE_GLOBAL);
        std::lock_guard lock(registryMutex);
        registry.push_back(this);
    }
    ~RemoteUnwind() {
        {
            std::lock_guard lock(registryMutex);
            registry.erase(std::find(registry.begin(), registry.end(), this));
        }
        if (addressSpace_ != nullptr) unw_destroy_addr_space(addressSpace_);
        if (helpers_ != nullptr) _UPT_destroy(helpers_);
    }
    RemoteUnwind(const RemoteUnwind&) = delete;
    RemoteUnwind& operator=(const RemoteUnwind&) = delete;

    bool init(unw_cursor_t& cursor) {
        return addressSpace_ != nullptr && helpers_ != nullptr && unw_init_remote(&cursor, addressSpace_, this) == 0;
    }

    // Starts the cursor anew at a frame whose program counter and stack
    // pointer were found without the unwinder; the other registers stay.
    bool restartAt(unw_cursor_t& cursor, uint64_t programCounter, uint64_t stackPointer) {
        context_.uc_mcontext.gregs[REG_RIP] = greg_t(programCounter);
        context_.uc_mcontext.gregs[REG_RSP] = greg_t(stackPointer);
        return init(cursor);
    }

    bool readWord(uint64_t address, uint64_t& value) { return memory_.readWord(address, value); }

    void setModuleRangeLookup(ModuleRangeLookup lookup) { moduleRange_ = std::move(lookup); }

private:
    // The unwind table of the module at the address as the loader mapped
    // it: the PT_GNU_EH_FRAME segment, the header that the linker puts in
    // front of a sorted table of (start, FDE) pairs. A module whose file was
    // deleted after loading (a program rebuilt while it ran) has it in
    // memory still.
    int findInLoadedTable(unw_addr_space_t space, uint64_t ip, unw_proc_info_t* info, int needUnwindInfo) {
        const std::optional<ModuleRange> module = moduleRange_ ? moduleRange_(ip) : std::nullopt;
        Elf64_Ehdr header;
        if (!module || !readProcessMemory(target_, module->start, &header, sizeof header) ||
            std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_phentsize != sizeof(Elf64_Phdr) ||
            header.e_phnum == 0 || header.e_phnum > 256)
            return -UNW_ENOINFO;
        std::vector<Elf64_Phdr> segments(header.e_phnum);
        if (!readProcessMemory(target_, module->start + header.e_phoff, segments.data(),
                               segments.size() * sizeof(Elf64_Phdr)))
            return -UNW_ENOINFO;
        uint64_t lowest = UINT64_MAX;
        const Elf64_Phdr* frameHeader = nullptr;
        for (const Elf64_Phdr& segment : segments) {
            if (segment.p_type == PT_LOAD) lowest = std::min(lowest, segment.p_vaddr & ~uint64_t{0xFFF});
            if (segment.p_type == PT_GNU_EH_FRAME) frameHeader = &segment;
        }
        if (frameHeader == nullptr || lowest == UINT64_MAX) return -UNW_ENOINFO;
        const uint64_t table = module->start - lowest + frameHeader->p_vaddr;
        // version 1; the table's own pointer any 4-byte form; the count as
        // udata4; the entries as datarel sdata4, the only form libunwind searches.
        uint8_t encodings[4];
        uint32_t fdeCount = 0;
        if (!readProcessMemory(target_, table, encodings, sizeof encodings) ||
            !readProcessMemory(target_, table + 8, &fdeCount, sizeof fdeCount) || encodings[0] != 1 ||
            (encodings[1] & 0x0F) != 0x0B || encodings[2] != 0x03 || encodings[3] != 0x3B)
            return -UNW_ENOINFO;
        unw_dyn_info_t dynamic{};
        dynamic.format = UNW_INFO_FORMAT_REMOTE_TABLE;
        dynamic.start_ip = module->start;
        dynamic.end_ip = module->end;
        dynamic.u.rti.segbase = table;
        dynamic.u.rti.table_data = table + 12;
        dynamic.u.rti.table_len = uint64_t(fdeCount) * 8 / sizeof(unw_word_t);
        return _Ux86_64_dwarf_search_unwind_table(space, ip, &dynamic, info, needUnwindInfo, this);
    }

    static RemoteUnwind* from(void* argument) {
        std::lock_guard lock(registryMutex);
        for (RemoteUnwind* walk : registry)
            if (walk == argument || walk->helpers_ == argument) return walk;
        return nullptr;
    }

    static int findProcInfo(unw_addr_space_t space, unw_word_t ip, unw_proc_info_t* info, int needUnwindInfo,
                            void* argument) {
        RemoteUnwind* walk = from(argument);
        if (walk == nullptr) return -UNW_EINVAL;
        const int found = _UPT_find_proc_info(space, ip, info, needUnwindInfo, walk->helpers_);
        if (found >= 0) return found;
        return walk->findInLoadedTable(space, ip, info, needUnwindInfo);
    }
    static void putUnwindInfo(unw_addr_space_t space, unw_proc_info_t* info, void* argument) {
        if (RemoteUnwind* walk = from(argument)) _UPT_put_unwind_info(space, info, walk->helpers_);
    }
    static int getDynInfoListAddr(unw_addr_space_t, unw_word_t*, void*) { return -UNW_ENOINFO; }
    static int accessMemory(unw_addr_space_t, unw_word_t address, unw_word_t* value, int write, void* argument) {
        RemoteUnwind* walk = from(argument);
        if (walk == nullptr || write) return -UNW_EINVAL;
        uint64_t word = 0;
        if (!walk->memory_.readWord(address, word)) return -UNW_EINVAL;
        *value = word;
        return 0;
    }
    static int accessRegister(unw_addr_space_t, unw_regnum_t reg, unw_word_t* value, int write, void* argument) {
        RemoteUnwind* walk = from(argument);
        if (walk == nullptr || write) return -UNW_EINVAL;
        const int index = gregIndex(reg);
        if (index < 0) return -UNW_EBADREG;
        *value = static_cast<unw_word_t>(walk->context_.uc_mcontext.gregs[index]);
        return 0;
    }
    static int accessFloatRegister(unw_addr_space_t, unw_regnum_t, unw_fpreg_t*, int, void*) { return -UNW_EBADREG; }
    static int resume(unw_addr_space_t, unw_cursor_t*, void*) { return -UNW_EINVAL; }
    static int getProcName(unw_addr_space_t, unw_word_t, char*, size_t, unw_word_t*, void*) { return -UNW_ENOINFO; }

    // The saved signal context's slot of one of libunwind's registers.
    static int gregIndex(unw_regnum_t reg) {
        switch (reg) {
        case UNW_X86_64_RAX: return REG_RAX;
        case UNW_X86_64_RDX: return REG_RDX;
        case UNW_X86_64_RCX: return REG_RCX;
        case UNW_X86_64_RBX: return REG_RBX;
        case UNW_X86_64_RSI: return REG_RSI;
        case UNW_X86_64_RDI: return REG_RDI;
        case UNW_X86_64_RBP: return REG_RBP;
        case UNW_X86_64_RSP: return REG_RSP;
        case UNW_X86_64_R8: return REG_R8;
        case UNW_X86_64_R9: return REG_R9;
        case UNW_X86_64_R10: return REG_R10;
        case UNW_X86_64_R11: return REG_R11;
        case UNW_X86_64_R12: return REG_R12;
        case UNW_X86_64_R13: return REG_R13;
        case UNW_X86_64_R14: return REG_R14;
        case UNW_X86_64_R15: return REG_R15;
        case UNW_X86_64_RIP: return REG_RIP;
        default: return -1;
        }
    }

    static inline unw_accessors_t accessors_ = {findProcInfo, putUnwindInfo, getDynInfoListAddr, accessMemory,
                                                accessRegister, accessFloatRegister, resume, getProcName};

    zrWalkTarget target_;
    PageCache memory_;
    void* helpers_;
    ModuleRangeLookup moduleRange_;
    ucontext_t context_{};
    unw_addr_space_t addressSpace_ = nullptr;
};

struct UnwindFrame final : zrStackFrame {
    unw_cursor_t caller{};        // one frame beyond the current one
    bool started = false;
    bool outermost = false;       // the unwinder says the current frame has no caller
    bool signalFrame = false;     // the current frame is a signal trampoline
    bool callerIsSignalFrame = false;
    uint64_t programCounter = 0;
    uint64_t returnAddress = 0;   // 0 unless the cursor stands on a real caller
    uint64_t stackPointer = 0;
};

class UnwindWalkPlatform final : public zrStackWalkPlatform {
public:
    UnwindWalkPlatform(const zrWalkTarget& target, std::vector<uint8_t>& context)
        : unwind_(target, context), symbols_(clientTaskId(target)) {
        unwind_.setModuleRangeLookup([this](uint64_t address) { return symbols_.moduleRange(address); });
    }

    std::shared_ptr<zrStackFrame> startFrame() override { return std::make_shared<UnwindFrame>(); }

    bool step(zrStackFrame& base) override {
        auto& frame = static_cast<UnwindFrame&>(base);
        if (!frame.started) {
            frame.started = true;
            if (!unwind_.init(frame.caller)) return false;
            unw_word_t ip = 0, sp = 0;
            if (unw_get_reg(&frame.caller, UNW_REG_IP, &ip) < 0 || unw_get_reg(&frame.caller, UNW_REG_SP, &sp) < 0)
                return false;
            frame.programCounter = ip;
            frame.stackPointer = sp;
            // A call through a bad pointer lands outside every module, where
            // no unwind information exists; the call has just pushed the
            // return address, so the caller is found from the stack pointer.
            if (!symbols_.holdsAddress(ip)) {
                callerFromStackPointer(frame);
                return true;
            }
        } else {
            if (frame.returnAddress == 0) return false;
            // A caller's address is the return address, which may already
            // belong to the next line or, after a call that never returns, to
            // the next function: the call instruction's last byte names the
            // call site. A signal trampoline is entered at its very address,
            // not called, and the frame a signal interrupted stands at the
            // interrupted instruction itself: both are taken as they are.
            const bool exact = frame.callerIsSignalFrame || frame.signalFrame;
            frame.programCounter = exact ? frame.returnAddress : frame.returnAddress - 1;
            frame.signalFrame = frame.callerIsSignalFrame;
            unw_word_t sp = 0;
            unw_get_reg(&frame.caller, UNW_REG_SP, &sp);
            frame.stackPointer = sp;
        }
        peekCaller(frame);
        return true;
    }

    uint64_t programCounter(const zrStackFrame& frame) const override {
        return static_cast<const UnwindFrame&>(frame).programCounter;
    }
    uint64_t returnAddress(const zrStackFrame& frame) const override {
        return static_cast<const UnwindFrame&>(frame).returnAddress;
    }
    // Only the frame the unwinder calls the last is not listed; a frame whose
    // caller cannot be unwound is, and the walk ends after it.
    bool isOutermost(const zrStackFrame& frame) const override {
        return static_cast<const UnwindFrame&>(frame).outermost;
    }
    zrSymbolHandler& symbolHandler() override { return symbols_; }

private:
    static void forgetCaller(UnwindFrame& frame) {
        frame.outermost = false;
        frame.callerIsSignalFrame = false;
        frame.returnAddress = 0;
    }

    // The kernel returns from a signal handler into the restorer, whose code
    // is the rt_sigreturn system call: "mov $15, %rax; syscall".
    bool isSignalTrampoline(uint64_t address) {
        uint64_t code = 0, next = 0;
        return unwind_.readWord(address, code) && unwind_.readWord(address + 8, next) &&
               code == 0x0F0000000FC0C748 && (next & 0xFF) == 0x05;
    }

    // Moves the cursor to the current frame's caller, whose address is the
    // current frame's return address. A corrupt stack could lead the unwinder
    // round in a loop: a caller must lie further towards the stack's base,
    // except across a signal frame, whose handler may run on a stack of its own.
    void peekCaller(UnwindFrame& frame) {
        forgetCaller(frame);
        const int stepped = unw_step(&frame.caller);
        if (stepped == 0) frame.outermost = true;
        if (stepped <= 0) return;
        unw_word_t ip = 0, sp = 0;
        if (unw_get_reg(&frame.caller, UNW_REG_IP, &ip) < 0 || unw_get_reg(&frame.caller, UNW_REG_SP, &sp) < 0)
            return;
        if (ip == 0) {
            frame.outermost = true;
            return;
        }
        if (sp <= frame.stackPointer && !frame.signalFrame) return;
        takeCaller(frame, ip);
    }

    void callerFromStackPointer(UnwindFrame& frame) {
        forgetCaller(frame);
        uint64_t returnAddress = 0;
        if (!unwind_.readWord(frame.stackPointer, returnAddress) || returnAddress == 0 ||
            !unwind_.restartAt(frame.caller, returnAddress, frame.stackPointer + 8))
            return;
        takeCaller(frame, returnAddress);
    }

    // The cursor stands on the current frame's caller, at a non-zero address.
    void takeCaller(UnwindFrame& frame, uint64_t returnAddress) {
        frame.returnAddress = returnAddress;
        frame.callerIsSignalFrame = isSignalTrampoline(returnAddress);
    }

    RemoteUnwind unwind_;
    DwflSymbolHandler symbols_;
};

}  // namespace

std::size_t threadContextBytes() { return sizeof(ucontext_t); }

std::unique_ptr<zrStackWalkPlatform> openStackWalkPlatform(const zrWalkTarget& target, std::vector<uint8_t>& context) {
    return std::make_unique<UnwindWalkPlatform>(target, context);
}
