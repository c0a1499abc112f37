/*
 * Parses a dump held in memory: the header, then the directory it points to, then each stream in
 * directory order. Offsets become pointers only in FileView::at, which throws for a range that
 * leaves the file. Everything is copied out, so the result stays valid when the input bytes are
 * gone. Stream types that the switch does not know are passed over.
 */
#include "minidump/minidump_reader.h"

#include "utf.h"

#include <cstring>
#include <stdexcept>

using namespace minidump;

namespace {

class FileView {
public:
    explicit FileView(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    template <typename Record>
    Record record(uint64_t rva) const {
        Record value;
        // Copied rather than cast, since an offset taken from the file need not be aligned for the
        // record.
        std::memcpy(&value, at(rva, sizeof value), sizeof value);
        return value;
    }
    std::vector<uint8_t> block(const LocationDescriptor& location) const {
        const uint8_t* first = at(location.rva, location.dataSize);
        return {first, first + location.dataSize};
    }
    template <typename Record>
    std::vector<Record> list(const LocationDescriptor& location) const {
        const auto count = record<uint32_t>(location.rva);
        // The count is held against the stream's stated size before the vector is allocated. The
        // sum is made in 64 bits: 0x20000000 records of 16 bytes would come to 0 in 32.
        if (4 + uint64_t(count) * sizeof(Record) > location.dataSize) throw std::runtime_error("list beyond its stream");
        std::vector<Record> records(count);
        if (count != 0) std::memcpy(records.data(), at(location.rva + 4, count * sizeof(Record)), count * sizeof(Record));
        return records;
    }
    std::string string(uint32_t rva) const {
        const auto length = record<uint32_t>(rva);
        // The length counts bytes, not UTF-16 units, so an odd one cannot be a string.
        if (length % 2 != 0) throw std::runtime_error("string of odd length");
        std::u16string text(length / 2, u'\0');
        std::memcpy(text.data(), at(uint64_t(rva) + 4, length + 2), length);
        return utf16ToUtf8(text);
    }

private:
    const uint8_t* at(uint64_t rva, uint64_t bytes) const {
        // Subtracting after the first test cannot wrap, whereas rva + bytes could. In a file of
        // 100 bytes, rva 90 with 20 bytes fails because only 10 are left.
        if (rva > bytes_.size() || bytes > bytes_.size() - rva) throw std::runtime_error("block beyond the file");
        return bytes_.data() + rva;
    }
    const std::vector<uint8_t>& bytes_;
};

}  // namespace

const zrMinidumpFile::Thread* zrMinidumpFile::thread(uint32_t id) const {
    for (const Thread& thread : threads)
        if (thread.record.threadId == id) return &thread;
    return nullptr;
}

zrMinidumpFile readMinidump(const std::vector<uint8_t>& bytes) {
    const FileView file(bytes);
    zrMinidumpFile dump;
    dump.header = file.record<Header>(0);
    // Only the low 16 bits are the format's version; the high half may differ from writer to
    // writer.
    if (dump.header.signature != kSignature || (dump.header.version & 0xFFFF) != kVersion)
        throw std::runtime_error("not a minidump");
    for (uint32_t i = 0; i < dump.header.numberOfStreams; ++i)
        dump.directory.push_back(file.record<Directory>(dump.header.streamDirectoryRva + uint64_t(i) * sizeof(Directory)));
    for (const Directory& entry : dump.directory) {
        switch (entry.streamType) {
        case kSystemInfoStream:
            dump.system = file.record<SystemInfo>(entry.location.rva);
            dump.osName = file.string(dump.system->csdVersionRva);
            break;
        case kMiscInfoStream: dump.misc = file.record<MiscInfo>(entry.location.rva); break;
        case kThreadListStream:
            // A thread without a stack has offset 0 and size 0, which block turns into an empty
            // vector.
            for (const minidump::Thread& record : file.list<minidump::Thread>(entry.location))
                dump.threads.push_back({record, file.block(record.threadContext), file.block(record.stack.memory)});
            break;
        case kModuleListStream:
            for (const minidump::Module& record : file.list<minidump::Module>(entry.location))
                dump.modules.push_back({record, file.string(record.moduleNameRva), file.block(record.cvRecord)});
            break;
        case kMemoryListStream: dump.memory = file.list<MemoryDescriptor>(entry.location); break;
        case kExceptionStream:
            dump.exception = file.record<ExceptionStream>(entry.location.rva);
            dump.exceptionContext = file.block(dump.exception->threadContext);
            break;
        case kLinuxMapsStream: {
            const std::vector<uint8_t> text = file.block(entry.location);
            dump.memoryMap.assign(text.begin(), text.end());
            break;
        }
        default: break;
        }
    }
    return dump;
}
