/*
 * Builds a dump in memory from front to back: a header, a blank directory, then the blocks of each
 * stream, with the directory filled in once all locations are known. Each stream object appends
 * its data to the shared MinidumpBuffer and returns the location for its directory entry. The
 * order of the streams matters: the thread list leaves context locations and stack ranges in the
 * buffer, and the memory list and the exception read them from there. Most stream objects only
 * refer to parts of the content, which therefore has to outlive the call.
 */
#include "minidump/minidump_writer.h"

#include "utf.h"

#include <cstring>
#include <stdexcept>

using namespace minidump;

LocationDescriptor MinidumpBuffer::append(const void* data, std::size_t bytes) {
    // Pads with zeroes to the next multiple of 8: a size of 61 becomes (61 + 7) & ~7 = 64. The
    // padding is not counted in the size returned. The data must not lie in this buffer itself, as
    // growing it can move the bytes.
    bytes_.resize((bytes_.size() + 7) & ~std::size_t{7});
    // Offsets and sizes are 32 bits wide in the format, so the end of the block is checked before
    // either is narrowed.
    if (bytes_.size() + bytes > UINT32_MAX) throw std::length_error("a minidump is limited to 4 GiB");
    const auto rva = uint32_t(bytes_.size());
    const auto* first = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), first, first + bytes);
    return {uint32_t(bytes), rva};
}

uint32_t MinidumpBuffer::appendString(const std::string& utf8) {
    const std::u16string text = utf8ToUtf16(utf8);
    // The last two bytes stay zero as the closing unit, which the length leaves out: "KEL" has
    // length 6 in a record of 12 bytes.
    std::vector<uint8_t> record(4 + 2 * text.size() + 2, 0);
    const auto length = uint32_t(2 * text.size());
    std::memcpy(record.data(), &length, 4);
    std::memcpy(record.data() + 4, text.data(), 2 * text.size());
    return append(record.data(), record.size()).rva;
}

void MinidumpBuffer::patchBytes(uint32_t rva, const void* data, std::size_t bytes) {
    // Overwrites in place and never grows the buffer, so the whole range must have been appended
    // before.
    std::memcpy(bytes_.data() + rva, data, bytes);
}

namespace {

class SystemInfoStream final : public MinidumpStream {
public:
    explicit SystemInfoStream(const zrDumpSystem& system) : system_(system) {}
    uint32_t type() const override { return kSystemInfoStream; }
    LocationDescriptor write(MinidumpBuffer& out) const override {
        SystemInfo info{};
        info.processorArchitecture = kProcessorArchitectureAmd64;
        info.processorLevel = system_.processorLevel;
        info.processorRevision = system_.processorRevision;
        info.numberOfProcessors = system_.processorCount;
        info.majorVersion = system_.majorVersion;
        info.minorVersion = system_.minorVersion;
        info.buildNumber = system_.buildNumber;
        info.platformId = system_.platformId;
        std::memcpy(info.vendorId, system_.vendorId, sizeof info.vendorId);
        info.versionInformation = system_.versionInformation;
        info.featureInformation = system_.featureInformation;
        info.amdExtendedCpuFeatures = system_.amdExtendedCpuFeatures;
        // The record goes in first, and its string follows. The append copied info while
        // csdVersionRva was still 0, so the finished record has to be patched over that copy.
        const LocationDescriptor location = out.appendRecord(info);
        info.csdVersionRva = out.appendString(system_.osName);
        out.patch(location.rva, info);
        return location;
    }

private:
    const zrDumpSystem& system_;
};

class MiscInfoStream final : public MinidumpStream {
public:
    explicit MiscInfoStream(uint32_t processId) : processId_(processId) {}
    uint32_t type() const override { return kMiscInfoStream; }
    LocationDescriptor write(MinidumpBuffer& out) const override {
        MiscInfo info{};
        info.sizeOfInfo = sizeof info;
        // Marks only the process id as valid; the time fields stay zero and are not claimed.
        info.flags1 = kMiscInfoProcessId;
        info.processId = processId_;
        return out.appendRecord(info);
    }

private:
    uint32_t processId_;
};

class ThreadListStream final : public MinidumpStream {
public:
    explicit ThreadListStream(const std::vector<zrDumpThread>& threads) : threads_(threads) {}
    uint32_t type() const override { return kThreadListStream; }
    LocationDescriptor write(MinidumpBuffer& out) const override {
        std::vector<Thread> records(threads_.size());
        for (std::size_t i = 0; i < threads_.size(); ++i) {
            const zrDumpThread& thread = threads_[i];
            Thread& record = records[i];
            // Zeroes what is not set below, so a thread without stack bytes keeps a stack location
            // of offset 0 and size 0.
            record = {};
            record.threadId = thread.id;
            record.threadContext = out.append(thread.context.data(), thread.context.size());
            // Kept by thread id so that the exception can point to this context instead of storing
            // another. If an id occurs twice, the later thread's context is the one found.
            out.threadContexts[thread.id] = record.threadContext;
            record.stack.startOfMemoryRange = thread.stack.start;
            if (!thread.stack.bytes.empty()) {
                record.stack.memory = out.append(thread.stack.bytes.data(), thread.stack.bytes.size());
                // Hands the same descriptor to the memory list, which then refers to these bytes
                // without a second copy. Empty stacks are not listed.
                out.memoryRanges.push_back(record.stack);
            }
        }
        // The list comes after the blocks because its records need their offsets; the directory
        // entry points to the list, not to the blocks.
        return out.appendList(records);
    }

private:
    const std::vector<zrDumpThread>& threads_;
};

class ModuleListStream final : public MinidumpStream {
public:
    explicit ModuleListStream(const std::vector<zrDumpModule>& modules) : modules_(modules) {}
    uint32_t type() const override { return kModuleListStream; }
    LocationDescriptor write(MinidumpBuffer& out) const override {
        std::vector<Module> records(modules_.size());
        for (std::size_t i = 0; i < modules_.size(); ++i) {
            const zrDumpModule& module = modules_[i];
            Module& record = records[i];
            record = {};
            record.baseOfImage = module.base;
            record.sizeOfImage = module.size;
            record.moduleNameRva = out.appendString(module.path);
            // Without a build id cvRecord stays at offset 0 and size 0, which reads back as an
            // empty block.
            if (!module.buildId.empty()) {
                std::vector<uint8_t> codeView(4 + module.buildId.size());
                std::memcpy(codeView.data(), &kCodeViewElfBuildId, 4);
                std::memcpy(codeView.data() + 4, module.buildId.data(), module.buildId.size());
                record.cvRecord = out.append(codeView.data(), codeView.size());
            }
        }
        return out.appendList(records);
    }

private:
    const std::vector<zrDumpModule>& modules_;
};

// The stacks that the thread list wrote, as the memory a reader can see.
class MemoryListStream final : public MinidumpStream {
public:
    uint32_t type() const override { return kMemoryListStream; }
    LocationDescriptor write(MinidumpBuffer& out) const override {
        // Before the thread list has run, memoryRanges is empty and this would write a list with
        // count 0.
        return out.appendList(out.memoryRanges);
    }
};

class ExceptionInfoStream final : public MinidumpStream {
public:
    explicit ExceptionInfoStream(const zrDumpException& exception) : exception_(exception) {}
    uint32_t type() const override { return kExceptionStream; }
    LocationDescriptor write(MinidumpBuffer& out) const override {
        ExceptionStream record{};
        record.threadId = exception_.threadId;
        record.exceptionRecord.exceptionCode = exception_.code;
        record.exceptionRecord.exceptionFlags = exception_.flags;
        record.exceptionRecord.exceptionAddress = exception_.address;
        auto context = out.threadContexts.find(exception_.threadId);
        // An exception in a thread that was not dumped is still written, with an empty context
        // location.
        if (context != out.threadContexts.end()) record.threadContext = context->second;
        return out.appendRecord(record);
    }

private:
    const zrDumpException& exception_;
};

class LinuxMapsStream final : public MinidumpStream {
public:
    explicit LinuxMapsStream(const std::string& text) : text_(text) {}
    uint32_t type() const override { return kLinuxMapsStream; }
    // The text is stored without a closing zero; the size in the directory entry is what ends it.
    LocationDescriptor write(MinidumpBuffer& out) const override { return out.append(text_.data(), text_.size()); }

private:
    const std::string& text_;
};

}  // namespace

std::vector<uint8_t> writeMinidump(const zrDumpContent& content) {
    std::vector<std::unique_ptr<MinidumpStream>> streams;
    streams.push_back(std::make_unique<SystemInfoStream>(content.system));
    streams.push_back(std::make_unique<MiscInfoStream>(content.processId));
    streams.push_back(std::make_unique<ThreadListStream>(content.threads));
    streams.push_back(std::make_unique<ModuleListStream>(content.modules));
    streams.push_back(std::make_unique<MemoryListStream>());
    // An optional stream that has no data gets no directory entry at all, so the directory holds
    // five to seven entries.
    if (content.exception) streams.push_back(std::make_unique<ExceptionInfoStream>(*content.exception));
    if (!content.memoryMap.empty()) streams.push_back(std::make_unique<LinuxMapsStream>(content.memoryMap));

    MinidumpBuffer out;
    Header header{};
    header.signature = kSignature;
    header.version = kVersion;
    header.numberOfStreams = uint32_t(streams.size());
    header.flags = kTypeNormal;
    // Appended first so that it lies at offset 0, where a reader looks for it. The copy in the
    // file lacks the directory's offset until the patch below.
    out.appendRecord(header);
    std::vector<Directory> directory(streams.size());
    // Reserves room with blank entries. The directory follows the 32-byte header at offset 32;
    // seven entries of 12 bytes end at 116, so the first stream starts at 120.
    header.streamDirectoryRva = out.append(directory.data(), sizeof(Directory) * directory.size()).rva;
    out.patch(0, header);
    // Writes the streams in the order of the list above, which is what gets the threads in before
    // the streams that depend on them.
    for (std::size_t i = 0; i < streams.size(); ++i) directory[i] = {streams[i]->type(), streams[i]->write(out)};
    out.patchBytes(header.streamDirectoryRva, directory.data(), sizeof(Directory) * directory.size());
    return out.take();
}
