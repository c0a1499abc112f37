#include "dump/log_dump.h"
#include "protocol/display_nodes.h"

#include "capture/log_file.h"
#include "game/message_queues.h"


#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openLog(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw DumpFailure("Cannot open log file: " + path);
    return file;
}

// Hands a log file's records of one direction to a queue, one at a time. The
// first pass over a file counts every record it reads, up to a malformed entry
// (which getChunk reports); later passes stop after that many records, so that
// the report is made once.
class RecordFeed {
public:
    RecordFeed(std::FILE* file, int direction, std::optional<std::size_t> recordLimit)
        : file_(file), direction_(direction), recordLimit_(recordLimit) {
        std::rewind(file_);
    }

    bool next(std::vector<uint8_t>& payload, uint32_t& timeStamp) {
        int direction = 0;
        while (readRecord(payload, timeStamp, direction))
            if (direction == direction_) return true;
        return false;
    }

    // Reads the records no queue asked for (a queue that was cleared lets go
    // of its feed), so that the count covers the whole file.
    std::size_t readToEnd() {
        std::vector<uint8_t> payload;
        uint32_t timeStamp = 0;
        int direction = 0;
        while (readRecord(payload, timeStamp, direction)) {}
        return records_;
    }

private:
    bool readRecord(std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
        if (ended_ || (recordLimit_ && records_ == *recordLimit_)) return false;
        if (!getChunk(file_, payload, timeStamp, direction)) {
            ended_ = true;
            return false;
        }
        ++records_;
        return true;
    }

    std::FILE* file_;
    int direction_;
    std::optional<std::size_t> recordLimit_;
    std::size_t records_ = 0;
    bool ended_ = false;
};

// Writes every message of the tree and frees it.
void writeAndFree(DisplayTree& tree, TreeStreamWriter& writer) {
    for (const DisplayNode* top = tree.firstTop(); top != nullptr; top = top->nextSibling()) writer.writeTopNode(*top);
    tree.clear();
}

void checkWriter(const TreeStreamWriter& writer) {
    if (writer.failed()) throw DumpFailure("Cannot write the output: " + writer.errorText().toStdString());
}

// Decodes one direction's records of a file, as one drain of its queue.
// Returns the number of records the pass read.
std::size_t dumpDirection(std::FILE* file, const DumpInput& input, int direction,
                          std::optional<std::size_t> recordLimit, MessageQueues& queues, TreeStreamWriter& writer) {
    RecordFeed feed(file, direction, recordLimit);
    ChunkQueue& queue = queues.queue(input.protocolIndex, direction);
    queue.setChunkSource([&feed](std::vector<uint8_t>& bytes, uint32_t& timeStamp) {
        return feed.next(bytes, timeStamp);
    });
    struct Detach {
        ChunkQueue& queue;
        ~Detach() { queue.clear(); }
    } detach{queue};
    DisplayTree tree;
    queues.drain(tree, [&] {
        writeAndFree(tree, writer);
        return !writer.failed();
    });
    checkWriter(writer);
    const std::size_t records = feed.readToEnd();
    if (std::ferror(file)) throw DumpFailure("Cannot read log file: " + input.path);
    return records;
}

}  // namespace

void checkDumpInputs(const std::vector<DumpInput>& inputs) {
    for (const DumpInput& input : inputs) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(input.path, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            throw DumpFailure("Not a regular file: " + input.path);
        openLog(input.path);
    }
}

void dumpLogs(const std::vector<DumpInput>& inputs, QIODevice& out, TreeFormat format) {
    MessageQueues queues;
    TreeStreamWriter writer(out, format);
    try {
        for (const DumpInput& input : inputs) {
            const File file = openLog(input.path);
            const std::size_t records = dumpDirection(file.get(), input, 0, std::nullopt, queues, writer);
            dumpDirection(file.get(), input, 1, records, queues, writer);
        }
    } catch (const DumpFailure&) {
        writer.finish();   // what was decoded stays well-formed
        throw;
    }
    writer.finish();
    checkWriter(writer);
}
