#include "thread_caching_heap.h"

#include "small_block_heap.h"

#include <windows.h>
#include <psapi.h>

#include <cerrno>
#include <cstring>
#include <new>

// The modules of a program share blocks: a QString made in Qt6Core is freed in
// the program, a std::string made in libstdc++-6.dll is freed in Qt, and all of
// them import malloc and free from msvcrt.dll. So the heap replaces msvcrt's
// functions in the import address table of every loaded module at once, and in
// every module loaded later, as soon as the loader returns it. msvcrt.dll
// itself is left alone: what it allocates inside (strdup, _wgetcwd...) comes
// from its own heap, and a block that is not ours goes back to the function
// of msvcrt's that the caller would have called, so that msvcrt never sees a
// block of ours.

namespace {

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using Free = void (*)(void*);
using Msize = size_t (*)(void*);
using Expand = void* (*)(void*, size_t);
using Recalloc = void* (*)(void*, size_t, size_t);
using LoadLibraryWType = HMODULE(WINAPI*)(LPCWSTR);
using LoadLibraryExWType = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
using LoadLibraryAType = HMODULE(WINAPI*)(LPCSTR);
using LoadLibraryExAType = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);

struct Originals {
    Malloc malloc;
    Calloc calloc;
    Realloc realloc;
    Free free;
    Msize msize;
    Expand expand;        // optional
    Recalloc recalloc;    // optional (Wine's msvcrt has none)
    LoadLibraryWType loadLibraryW;
    LoadLibraryExWType loadLibraryExW;
    LoadLibraryAType loadLibraryA;
    LoadLibraryExAType loadLibraryExA;
};

Originals originals;
SmallBlockHeap* heap = nullptr;
alignas(SmallBlockHeap) unsigned char heapStorage[sizeof(SmallBlockHeap)];
DWORD cacheSlot = TLS_OUT_OF_INDEXES;
DWORD threadEndSlot = FLS_OUT_OF_INDEXES;
// A thread's cache slot holds this once its cache is gone (the thread ends,
// or the heap had no room for a cache): its blocks go to the central lists.
char noCache;
SRWLOCK patchLock = SRWLOCK_INIT;

using RtlDllShutdownInProgressType = BOOLEAN(NTAPI*)();
RtlDllShutdownInProgressType dllShutdownInProgress = nullptr;

bool processEnding() { return dllShutdownInProgress != nullptr && dllShutdownInProgress(); }

bool commitPages(void* first, size_t bytes) {
    return VirtualAlloc(first, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// The thread's cache, made on its first allocation. The slot calls must not
// change the thread's last error, which the program may be about to read: a
// QString made between a failed call and GetLastError is common.
SmallBlockHeap::ThreadCache* threadCache(bool makeOne) {
    const DWORD lastError = GetLastError();
    void* value = TlsGetValue(cacheSlot);
    if (value == nullptr && makeOne) {
        SmallBlockHeap::ThreadCache* const made = heap->makeThreadCache();
        value = made != nullptr ? static_cast<void*>(made) : &noCache;
        TlsSetValue(cacheSlot, value);
        if (made != nullptr) FlsSetValue(threadEndSlot, made);
    }
    SetLastError(lastError);
    return value == nullptr || value == &noCache ? nullptr : static_cast<SmallBlockHeap::ThreadCache*>(value);
}

// Runs as the thread ends (fiber-local storage's callback), before the
// run-times' own thread cleanup, which may still free blocks: those go to the
// central lists.
void WINAPI retireThreadCache(void* cache) {
    if (cache == nullptr) return;
    TlsSetValue(cacheSlot, &noCache);
    heap->retireThreadCache(static_cast<SmallBlockHeap::ThreadCache*>(cache));
}

void* heapMalloc(size_t bytes) {
    if (bytes <= SmallBlockHeap::kMaxBlockBytes) {
        if (void* block = heap->allocate(threadCache(true), bytes)) return block;
    }
    return originals.malloc(bytes);
}

void heapFree(void* block) {
    if (block == nullptr) return;
    if (heap->owns(block))
        heap->release(threadCache(false), block);
    else
        originals.free(block);
}

void* heapCalloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    const size_t bytes = count * size;
    if (bytes <= SmallBlockHeap::kMaxBlockBytes) {
        if (void* block = heap->allocate(threadCache(true), bytes)) {
            // The whole block, so that _recalloc, which zeroes from _msize on,
            // leaves no stale bytes in a calloc'd block.
            std::memset(block, 0, heap->usableBytes(block));
            return block;
        }
    }
    return originals.calloc(count, size);
}

void* heapRealloc(void* block, size_t bytes) {
    if (block == nullptr) return heapMalloc(bytes);
    if (!heap->owns(block)) return originals.realloc(block, bytes);
    if (bytes == 0) {   // as msvcrt: frees, returns null
        heapFree(block);
        return nullptr;
    }
    const size_t usable = heap->usableBytes(block);
    // A block that shrinks to less than half moves, so that a string squeezed
    // after it was built does not keep its large block.
    if (bytes <= usable && (bytes > usable / 2 || usable <= 64)) return block;
    void* const moved = heapMalloc(bytes);
    if (moved == nullptr) return nullptr;   // the old block stays the caller's
    std::memcpy(moved, block, bytes < usable ? bytes : usable);
    heapFree(block);
    return moved;
}

size_t heapMsize(void* block) {
    return heap->owns(block) ? heap->usableBytes(block) : originals.msize(block);
}

void* heapExpand(void* block, size_t bytes) {
    if (!heap->owns(block)) return originals.expand(block, bytes);
    return bytes != 0 && bytes <= heap->usableBytes(block) ? block : nullptr;
}

void* heapRecalloc(void* block, size_t count, size_t size) {
    if (block != nullptr && !heap->owns(block)) return originals.recalloc(block, count, size);
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    const size_t bytes = count * size;
    const size_t oldBytes = block == nullptr ? 0 : heap->usableBytes(block);
    void* const result = heapRealloc(block, bytes);
    if (result != nullptr && bytes > oldBytes) std::memset(static_cast<char*>(result) + oldBytes, 0, bytes - oldBytes);
    return result;
}

void patchAllModules();

// A module that the loader maps is patched before the caller gets it. Its
// initialisation has run by then, unpatched: what it allocated there is
// msvcrt's and goes back there. Nothing of ours has reached it yet.
template <typename Result, typename Load>
Result patchedAfter(Load load) {
    const Result module = load();
    const DWORD lastError = GetLastError();
    if (module != nullptr) patchAllModules();
    SetLastError(lastError);
    return module;
}

HMODULE WINAPI heapLoadLibraryW(LPCWSTR name) {
    return patchedAfter<HMODULE>([&] { return originals.loadLibraryW(name); });
}
HMODULE WINAPI heapLoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags) {
    return patchedAfter<HMODULE>([&] { return originals.loadLibraryExW(name, file, flags); });
}
HMODULE WINAPI heapLoadLibraryA(LPCSTR name) {
    return patchedAfter<HMODULE>([&] { return originals.loadLibraryA(name); });
}
HMODULE WINAPI heapLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
    return patchedAfter<HMODULE>([&] { return originals.loadLibraryExA(name, file, flags); });
}

// Which import to replace with what. The functions that take a block are
// replaced in every module before those that make one, so that no module is
// ever handed a block of ours while its free is still msvcrt's.
struct Replacement {
    const char* name;
    bool fromRuntime;   // msvcrt.dll, else the loader's (kernel32.dll)
    void* replacement;
    void** original;
    bool makesBlocks;
};

template <typename Function>
void** slot(Function& function) {
    return reinterpret_cast<void**>(&function);
}

const Replacement kReplacements[] = {
    {"free", true, reinterpret_cast<void*>(&heapFree), slot(originals.free), false},
    {"realloc", true, reinterpret_cast<void*>(&heapRealloc), slot(originals.realloc), false},
    {"_msize", true, reinterpret_cast<void*>(&heapMsize), slot(originals.msize), false},
    {"_expand", true, reinterpret_cast<void*>(&heapExpand), slot(originals.expand), false},
    {"_recalloc", true, reinterpret_cast<void*>(&heapRecalloc), slot(originals.recalloc), false},
    {"LoadLibraryW", false, reinterpret_cast<void*>(&heapLoadLibraryW), slot(originals.loadLibraryW), false},
    {"LoadLibraryExW", false, reinterpret_cast<void*>(&heapLoadLibraryExW), slot(originals.loadLibraryExW), false},
    {"LoadLibraryA", false, reinterpret_cast<void*>(&heapLoadLibraryA), slot(originals.loadLibraryA), false},
    {"LoadLibraryExA", false, reinterpret_cast<void*>(&heapLoadLibraryExA), slot(originals.loadLibraryExA), false},
    {"malloc", true, reinterpret_cast<void*>(&heapMalloc), slot(originals.malloc), true},
    {"calloc", true, reinterpret_cast<void*>(&heapCalloc), slot(originals.calloc), true},
};

// kernel32's loader functions forward to kernelbase.dll: a module may import
// either address.
void* kernelBaseLoaderFunctions[sizeof(kReplacements) / sizeof(kReplacements[0])] = {};

void writeThunk(ULONG_PTR* thunk, void* value) {
    DWORD protection = 0;
    if (!VirtualProtect(thunk, sizeof *thunk, PAGE_READWRITE, &protection)) return;
    // One aligned store: a thread calling through the table meanwhile sees
    // the old function or the new one.
    *reinterpret_cast<void* volatile*>(thunk) = value;
    VirtualProtect(thunk, sizeof *thunk, protection, &protection);
}

// Calls visit(thunk) for each entry of the module's import address tables.
template <typename Visit>
void forEachImportThunk(HMODULE module, Visit visit) {
    auto* const base = reinterpret_cast<char*>(module);
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return;
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) return;
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        for (auto* thunk = reinterpret_cast<ULONG_PTR*>(base + descriptor->FirstThunk); *thunk != 0; ++thunk)
            visit(thunk);
    }
}

constexpr size_t kReplacementCount = sizeof(kReplacements) / sizeof(kReplacements[0]);

// The replacement whose original the thunk calls, or kReplacementCount.
size_t replacementOf(const ULONG_PTR* thunk) {
    const auto target = reinterpret_cast<void*>(*thunk);
    for (size_t i = 0; i < kReplacementCount; ++i) {
        const void* const original = *kReplacements[i].original;
        if (original != nullptr && (target == original || target == kernelBaseLoaderFunctions[i])) return i;
    }
    return kReplacementCount;
}

// Whether the module calls msvcrt's allocator, ours or its own: a module
// that shares blocks.
bool usesRuntimeHeap(HMODULE module) {
    bool uses = false;
    forEachImportThunk(module, [&](const ULONG_PTR* thunk) {
        for (const Replacement& replacement : kReplacements) {
            const auto target = reinterpret_cast<void*>(*thunk);
            if (replacement.fromRuntime && (target == *replacement.original || target == replacement.replacement))
                uses = true;
        }
    });
    return uses;
}

// Only the modules that share blocks get the loader's functions replaced as
// well: the system's own call them from inside each other (Wine's kernel32
// calls kernelbase's), where ours would call itself.
void patchModule(HMODULE module, bool makesBlocks) {
    if (!usesRuntimeHeap(module)) return;
    forEachImportThunk(module, [&](ULONG_PTR* thunk) {
        const size_t i = replacementOf(thunk);
        if (i < kReplacementCount && kReplacements[i].makesBlocks == makesBlocks)
            writeThunk(thunk, kReplacements[i].replacement);
    });
}

// The process's modules, but msvcrt.dll.
template <typename Visit>
void forEachModule(Visit visit) {
    HMODULE modules[1024];
    DWORD neededBytes = 0;
    const HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &neededBytes)) return;
    const DWORD count = neededBytes / sizeof(HMODULE) < 1024 ? neededBytes / sizeof(HMODULE) : 1024;
    for (DWORD i = 0; i < count; ++i)
        if (modules[i] != runtime) visit(modules[i]);
}

void patchAllModules() {
    AcquireSRWLockExclusive(&patchLock);
    for (bool makesBlocks : {false, true}) forEachModule([&](HMODULE module) { patchModule(module, makesBlocks); });
    ReleaseSRWLockExclusive(&patchLock);
}

bool findOriginals() {
    const HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    const HMODULE loader = GetModuleHandleW(L"kernel32.dll");
    const HMODULE loaderBase = GetModuleHandleW(L"kernelbase.dll");
    if (runtime == nullptr || loader == nullptr) return false;
    for (size_t i = 0; i < kReplacementCount; ++i) {
        const Replacement& replacement = kReplacements[i];
        *replacement.original =
            reinterpret_cast<void*>(GetProcAddress(replacement.fromRuntime ? runtime : loader, replacement.name));
        if (!replacement.fromRuntime && loaderBase != nullptr)
            kernelBaseLoaderFunctions[i] = reinterpret_cast<void*>(GetProcAddress(loaderBase, replacement.name));
    }
    return originals.malloc && originals.calloc && originals.realloc && originals.free && originals.msize &&
           originals.loadLibraryW && originals.loadLibraryExW && originals.loadLibraryA && originals.loadLibraryExA;
}

// As much address space as the system gives, up to 16 GiB: only what is used
// is committed, and a full range sends further blocks to msvcrt.
void* reserveRegion(size_t& bytes) {
    for (bytes = size_t{16} << 30; bytes >= (size_t{256} << 20); bytes /= 2) {
        if (void* region = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS)) return region;
    }
    return nullptr;
}

}  // namespace

void useThreadCachingHeap() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    if (!findOriginals()) return;
    size_t regionBytes = 0;
    void* const region = reserveRegion(regionBytes);
    if (region == nullptr) return;
    cacheSlot = TlsAlloc();
    threadEndSlot = FlsAlloc(&retireThreadCache);
    if (cacheSlot == TLS_OUT_OF_INDEXES || threadEndSlot == FLS_OUT_OF_INDEXES) return;
    if (HMODULE system = GetModuleHandleW(L"ntdll.dll"))
        dllShutdownInProgress = reinterpret_cast<RtlDllShutdownInProgressType>(
            reinterpret_cast<void*>(GetProcAddress(system, "RtlDllShutdownInProgress")));
    heap = new (heapStorage) SmallBlockHeap(region, regionBytes, &commitPages, &processEnding);
    patchAllModules();
}

bool isThreadCachingHeapBlock(const void* address) { return heap != nullptr && heap->owns(address); }

std::vector<std::string> modulesBesideThreadCachingHeap() {
    std::vector<std::string> names;
    if (heap == nullptr) return names;
    forEachModule([&](HMODULE module) {
        bool beside = false;
        forEachImportThunk(module, [&](const ULONG_PTR* thunk) {
            const size_t i = replacementOf(thunk);
            if (i < kReplacementCount && kReplacements[i].fromRuntime) beside = true;
        });
        char name[MAX_PATH] = {};
        if (beside && GetModuleFileNameA(module, name, MAX_PATH) != 0) names.push_back(name);
    });
    return names;
}
