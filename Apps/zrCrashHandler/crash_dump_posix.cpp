// The Linux dump: a minidump of the crashed client, written by our own
// writer. The crashed thread's registers come from the signal context that
// the client saved; every other thread is stopped with ptrace just long
// enough to read its registers and stack, and released before the report
// goes on. What cannot be read is left out; the file is still whole.

#include "crash_dump.h"

#include "minidump/amd64_context.h"
#include "minidump/minidump_writer.h"
#include "paths.h"
#include "stackwalk/diagnostics.h"
#include "stackwalk/process_memory.h"
#include "stackwalk/process_task_posix.h"
#include "system_info.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/ucontext.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Bounds on what a broken or hostile client can make the handler read.
constexpr uint64_t kMaxStackBytes = 256 * 1024;
constexpr uint64_t kRedZoneBytes = 128;
constexpr std::size_t kMaxThreads = 1024;
constexpr std::size_t kMaxModules = 4096;
constexpr std::size_t kMaxMapBytes = 8 * 1024 * 1024;
constexpr uint64_t kMaxNoteBytes = 64 * 1024;
constexpr int kStopWaitMs = 500;
// The client waits for the handler, which releases it within two seconds
// whatever the record: the whole dump gets at most this long for stopping
// threads and this many bytes of stacks.
constexpr int kAllThreadsStopWaitMs = 1000;
constexpr uint64_t kMaxAllStacksBytes = 32 * 1024 * 1024;

struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    std::string path;
};

std::string readMapText(uint32_t taskId) {
    std::ifstream in(fmt::format("/proc/{}/maps", taskId), std::ios::binary);
    std::string text(kMaxMapBytes, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    return text;
}

std::vector<Mapping> parseMappings(const std::string& text) {
    std::vector<Mapping> mappings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Mapping mapping;
        char permissions[8] = {};
        int pathAt = 0;
        unsigned long long start = 0, end = 0, offset = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, permissions, &offset, &pathAt) < 4)
            continue;
        mapping.start = start;
        mapping.end = end;
        mapping.offset = offset;
        if (pathAt > 0 && std::size_t(pathAt) < line.size()) mapping.path = line.substr(std::size_t(pathAt));
        mappings.push_back(std::move(mapping));
    }
    return mappings;
}

// Reads as much of the range as the client lets us, from its start.
std::vector<uint8_t> readPrefix(const zrWalkTarget& target, uint64_t start, uint64_t bytes) {
    std::vector<uint8_t> memory(bytes);
    uint64_t got = 0;
    while (got < bytes) {
        const uint64_t chunk = std::min<uint64_t>(bytes - got, 4096 - (start + got) % 4096);
        if (!readProcessMemory(target, start + got, memory.data() + got, chunk)) break;
        got += chunk;
    }
    memory.resize(got);
    return memory;
}

// The stack above a thread's stack pointer, with the red zone below it,
// within the mapping that holds it; at most maxBytes. A thread that
// overflowed its stack may stand in the guard below it: then the stack is the
// mapping above. So may the main thread, whose guard is a gap below its stack
// that is no mapping at all: a stack pointer in no mapping takes the mapping
// just above it.
zrDumpMemory readStackWithin(const zrWalkTarget& target, uint64_t stackPointer, const std::vector<Mapping>& mappings,
                             uint64_t maxBytes) {
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        if (stackPointer < mappings[i].start) {
            const uint64_t end = std::min(mappings[i].end, mappings[i].start + maxBytes);
            return {mappings[i].start, readPrefix(target, mappings[i].start, end - mappings[i].start)};
        }
        if (stackPointer >= mappings[i].end) continue;
        for (std::size_t j = i; j < std::min(i + 2, mappings.size()); ++j) {
            const Mapping& mapping = mappings[j];
            if (j > i && mapping.start != mappings[i].end) break;
            const uint64_t start =
                j == i ? std::max(mapping.start, (stackPointer - kRedZoneBytes) & ~uint64_t{15}) : mapping.start;
            const uint64_t end = std::min(mapping.end, start + maxBytes);
            zrDumpMemory stack{start, readPrefix(target, start, end - start)};
            if (!stack.bytes.empty()) return stack;
        }
        break;
    }
    return {};
}

// The same within what is left of the dump's bytes for stacks, which it uses up.
zrDumpMemory readStack(const zrWalkTarget& target, uint64_t stackPointer, const std::vector<Mapping>& mappings,
                       uint64_t& bytesLeft) {
    zrDumpMemory stack = readStackWithin(target, stackPointer, mappings, std::min(kMaxStackBytes, bytesLeft));
    bytesLeft -= std::min<uint64_t>(bytesLeft, stack.bytes.size());
    return stack;
}

zrAmd64Registers registersOfSignal(const ucontext_t& context, const std::optional<std::array<uint8_t, 512>>& fpu) {
    const greg_t* g = context.uc_mcontext.gregs;
    zrAmd64Registers r;
    r.rax = uint64_t(g[REG_RAX]), r.rcx = uint64_t(g[REG_RCX]), r.rdx = uint64_t(g[REG_RDX]);
    r.rbx = uint64_t(g[REG_RBX]), r.rsp = uint64_t(g[REG_RSP]), r.rbp = uint64_t(g[REG_RBP]);
    r.rsi = uint64_t(g[REG_RSI]), r.rdi = uint64_t(g[REG_RDI]), r.r8 = uint64_t(g[REG_R8]);
    r.r9 = uint64_t(g[REG_R9]), r.r10 = uint64_t(g[REG_R10]), r.r11 = uint64_t(g[REG_R11]);
    r.r12 = uint64_t(g[REG_R12]), r.r13 = uint64_t(g[REG_R13]), r.r14 = uint64_t(g[REG_R14]);
    r.r15 = uint64_t(g[REG_R15]), r.rip = uint64_t(g[REG_RIP]);
    r.eflags = uint32_t(g[REG_EFL]);
    // cs, gs and fs share one slot, 16 bits each from the bottom.
    const auto segments = uint64_t(g[REG_CSGSFS]);
    r.cs = uint16_t(segments), r.gs = uint16_t(segments >> 16), r.fs = uint16_t(segments >> 32);
    r.floatSave = fpu;
    return r;
}

zrAmd64Registers registersOfTrace(const user_regs_struct& g, const std::optional<std::array<uint8_t, 512>>& fpu) {
    zrAmd64Registers r;
    r.rax = g.rax, r.rcx = g.rcx, r.rdx = g.rdx, r.rbx = g.rbx, r.rsp = g.rsp, r.rbp = g.rbp;
    r.rsi = g.rsi, r.rdi = g.rdi, r.r8 = g.r8, r.r9 = g.r9, r.r10 = g.r10, r.r11 = g.r11;
    r.r12 = g.r12, r.r13 = g.r13, r.r14 = g.r14, r.r15 = g.r15, r.rip = g.rip;
    r.eflags = uint32_t(g.eflags);
    r.cs = uint16_t(g.cs), r.ds = uint16_t(g.ds), r.es = uint16_t(g.es);
    r.fs = uint16_t(g.fs), r.gs = uint16_t(g.gs), r.ss = uint16_t(g.ss);
    r.floatSave = fpu;
    return r;
}

std::vector<uint32_t> threadIds(uint32_t processId) {
    std::vector<uint32_t> ids;
    DIR* tasks = opendir(fmt::format("/proc/{}/task", processId).c_str());
    if (tasks == nullptr) return ids;
    while (dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && ids.size() < kMaxThreads) ids.push_back(uint32_t(id));
    }
    closedir(tasks);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A thread of the client held still with ptrace while it is read; released
// when this goes.
class StoppedThread {
public:
    StoppedThread(uint32_t id, int waitMs) : id_(pid_t(id)) {
        if (waitMs <= 0 || ptrace(PTRACE_SEIZE, id_, nullptr, nullptr) != 0) return;
        seized_ = true;
        if (ptrace(PTRACE_INTERRUPT, id_, nullptr, nullptr) != 0) return;
        for (int waited = 0; waited < waitMs; ++waited) {
            int status = 0;
            const pid_t got = waitpid(id_, &status, __WALL | WNOHANG);
            if (got == id_) {
                stopped_ = WIFSTOPPED(status);
                if (!stopped_) seized_ = false;  // it ended
                return;
            }
            if (got < 0) return;
            usleep(1000);
        }
    }
    ~StoppedThread() {
        if (seized_) ptrace(PTRACE_DETACH, id_, nullptr, nullptr);
    }
    StoppedThread(const StoppedThread&) = delete;
    StoppedThread& operator=(const StoppedThread&) = delete;

    std::optional<zrAmd64Registers> registers() const {
        user_regs_struct general{};
        if (!stopped_ || ptrace(PTRACE_GETREGS, id_, nullptr, &general) != 0) return std::nullopt;
        std::optional<std::array<uint8_t, 512>> fpu;
        user_fpregs_struct floating{};
        static_assert(sizeof floating == 512);
        if (ptrace(PTRACE_GETFPREGS, id_, nullptr, &floating) == 0) {
            fpu.emplace();
            std::memcpy(fpu->data(), &floating, 512);
        }
        return registersOfTrace(general, fpu);
    }

private:
    pid_t id_;
    bool seized_ = false;
    bool stopped_ = false;
};

// The crashed thread as the client saved it in its signal handler.
struct SavedSignal {
    siginfo_t info{};
    ucontext_t context{};
    std::optional<std::array<uint8_t, 512>> floatSave;
};

std::optional<SavedSignal> readSavedSignal(const zrCrashTarget& target) {
    uint64_t pointers[2] = {};
    SavedSignal saved;
    if (!readProcessMemory(target, target.exceptionPointersAddress, pointers, sizeof pointers) ||
        !readProcessMemory(target, pointers[0], &saved.info, sizeof saved.info) ||
        !readProcessMemory(target, pointers[1], &saved.context, sizeof saved.context))
        return std::nullopt;
    std::array<uint8_t, 512> fpu;
    if (saved.context.uc_mcontext.fpregs != nullptr &&
        readProcessMemory(target, reinterpret_cast<uint64_t>(saved.context.uc_mcontext.fpregs), fpu.data(), fpu.size()))
        saved.floatSave = fpu;
    return saved;
}

// The ELF build id of a module, read from its image in the client's memory,
// so that a module whose file is gone still has it.
std::vector<uint8_t> buildIdAt(const zrWalkTarget& target, uint64_t base) {
    Elf64_Ehdr header;
    if (!readProcessMemory(target, base, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > 256)
        return {};
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readProcessMemory(target, base + header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
        return {};
    uint64_t lowest = UINT64_MAX;
    for (const Elf64_Phdr& segment : segments)
        if (segment.p_type == PT_LOAD) lowest = std::min(lowest, segment.p_vaddr & ~uint64_t{0xFFF});
    if (lowest == UINT64_MAX) return {};
    const uint64_t bias = base - lowest;
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type != PT_NOTE || segment.p_filesz > kMaxNoteBytes) continue;
        const std::vector<uint8_t> notes = readPrefix(target, bias + segment.p_vaddr, segment.p_filesz);
        for (std::size_t at = 0; at + sizeof(Elf64_Nhdr) <= notes.size();) {
            Elf64_Nhdr note;
            std::memcpy(&note, notes.data() + at, sizeof note);
            const std::size_t nameAt = at + sizeof note;
            const std::size_t descAt = nameAt + ((note.n_namesz + 3) & ~3u);
            const std::size_t next = descAt + ((note.n_descsz + 3) & ~3u);
            if (next > notes.size() || next <= at) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(notes.data() + nameAt, "GNU", 4) == 0)
                return {notes.begin() + long(descAt), notes.begin() + long(descAt + note.n_descsz)};
            at = next;
        }
    }
    return {};
}

// Whether an ELF image starts at the address: a mapped data file (a locale
// archive, a semaphore) is no module, although it is mapped from its start.
bool isElfImageAt(const zrWalkTarget& target, uint64_t address) {
    unsigned char magic[SELFMAG];
    return readProcessMemory(target, address, magic, sizeof magic) && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
}

// One module per ELF file mapped from its start: from that mapping to the end
// of the last mapping of the same file that follows it.
std::vector<zrDumpModule> modulesOf(const zrWalkTarget& target, const std::vector<Mapping>& mappings) {
    std::vector<zrDumpModule> modules;
    for (std::size_t i = 0; i < mappings.size() && modules.size() < kMaxModules; ++i) {
        const Mapping& first = mappings[i];
        if (first.offset != 0 || first.path.empty() || first.path.front() != '/' || !isElfImageAt(target, first.start))
            continue;
        uint64_t end = first.end;
        for (std::size_t j = i + 1; j < mappings.size() && mappings[j].path == first.path; ++j) end = mappings[j].end;
        if (end - first.start > UINT32_MAX) continue;
        modules.push_back({first.start, uint32_t(end - first.start), first.path, buildIdAt(target, first.start)});
    }
    return modules;
}

zrDumpSystem systemOfThisMachine() {
    zrDumpSystem system;
    const CpuidLeaf vendor = executeCpuid(0);
    system.vendorId[0] = vendor[1], system.vendorId[1] = vendor[3], system.vendorId[2] = vendor[2];
    const CpuidLeaf version = executeCpuid(1);
    system.versionInformation = version[0];
    system.featureInformation = version[3];
    system.amdExtendedCpuFeatures = executeCpuid(0x80000001)[2];
    const uint32_t family = (version[0] >> 8) & 0xF;
    const uint32_t model = (version[0] >> 4) & 0xF;
    system.processorLevel = uint16_t(family == 0xF ? family + ((version[0] >> 20) & 0xFF) : family);
    system.processorRevision =
        uint16_t(((family >= 0x6 ? model | (((version[0] >> 16) & 0xF) << 4) : model) << 8) | (version[0] & 0xF));
    system.processorCount = uint8_t(std::min<long>(255, std::max<long>(1, sysconf(_SC_NPROCESSORS_ONLN))));
    const zrOSVersion os = platformVersion();
    system.majorVersion = os.major, system.minorVersion = os.minor, system.buildNumber = os.build;
    system.osName = operatingSystemName();
    return system;
}

zrDumpContent collectDump(const zrCrashTarget& target) {
    zrDumpContent content;
    content.processId = target.processId;
    content.system = systemOfThisMachine();
    content.memoryMap = readMapText(clientTaskId(target));
    const std::vector<Mapping> mappings = parseMappings(content.memoryMap);

    uint64_t stackBytesLeft = kMaxAllStacksBytes;
    if (const std::optional<SavedSignal> saved = readSavedSignal(target)) {
        const zrAmd64Registers registers = registersOfSignal(saved->context, saved->floatSave);
        content.threads.push_back({target.threadId, amd64ContextRecord(registers),
                                   readStack(target, registers.rsp, mappings, stackBytesLeft)});
        // A signal the kernel raised for a fault carries the fault's address;
        // one that was sent (abort) carries none, and the crash address serves.
        const uint64_t address =
            saved->info.si_code > 0 ? reinterpret_cast<uint64_t>(saved->info.si_addr) : registers.rip;
        content.exception = zrDumpException{target.threadId, uint32_t(saved->info.si_signo),
                                            uint32_t(saved->info.si_code), address};
    } else {
        writeDiagnostic("crash dump: the crashed thread's context cannot be read\n");
    }
    std::size_t threadsOutOfTime = 0;
    const auto stopDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAllThreadsStopWaitMs);
    for (uint32_t id : threadIds(target.processId)) {
        if (id == target.threadId) continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(stopDeadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ++threadsOutOfTime;
            continue;
        }
        const StoppedThread thread(id, int(std::min<int64_t>(kStopWaitMs, left.count())));
        const std::optional<zrAmd64Registers> registers = thread.registers();
        if (!registers) {
            writeDiagnostic(fmt::format("crash dump: thread {} cannot be stopped and is left out\n", id));
            continue;
        }
        content.threads.push_back(
            {id, amd64ContextRecord(*registers), readStack(target, registers->rsp, mappings, stackBytesLeft)});
    }
    if (threadsOutOfTime > 0)
        writeDiagnostic(fmt::format("crash dump: the time for stopping threads ran out; {} more threads are left out\n",
                                    threadsOutOfTime));
    content.modules = modulesOf(target, mappings);
    return content;
}

// Replaces the file at path with the bytes, through a private file beside it,
// so that the dump is never readable by others, not even for a moment.
bool writePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = fmt::format("{}.{}.part", path, getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        writeDiagnostic(fmt::format("crash dump: cannot create {}: {}\n", temporary, std::strerror(errno)));
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        written += std::size_t(got);
    }
    const bool complete = written == bytes.size() && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!complete || rename(temporary.c_str(), path.c_str()) != 0) {
        writeDiagnostic(fmt::format("crash dump: cannot write {}: {}\n", path, std::strerror(complete ? errno : error)));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writeCrashDump(const std::string& path, const zrCrashTarget& target) {
    try {
        return writePrivateFile(path, writeMinidump(collectDump(target)));
    } catch (const std::exception& error) {
        writeDiagnostic(fmt::format("crash dump: not written: {}\n", error.what()));
        return false;
    }
}
