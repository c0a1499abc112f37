#include "status_log.h"

#include "exceptions.h"
#include "file_platform.h"
#include "paths.h"
#include "result_code.h"
#include "thread_id.h"

#include <chrono>
#include <cstdio>
#include <fmt/chrono.h>
#include <optional>

bool zrStatusLog::LogsSuppressed = false;

namespace {
constexpr std::string_view kBounceLine = "--------- Bounced Log ---------";
constexpr int kOldestGeneration = 3;

uint64_t bounceLimit = zrStatusLog::kDefaultBounceLimit;
bool bouncing = false;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int compareNoCase(std::string_view a, std::string_view b) {
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = asciiLower(a[i]);
        const unsigned char y = asciiLower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Splits a log path into the part before the extension and the extension; a
// dot counts only after the last separator.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    const auto separator = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return {path, {}};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

std::string prefixes(uint32_t flags) {
    using namespace std::chrono;
    std::string text;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    if (flags & kLogLocalTime)
        text += fmt::format("({:%Y-%m-%d %H:%M:%S}) ", fmt::localtime(seconds));
    if (flags & kLogUtcTime)
        text += fmt::format("({:%Y-%m-%d %H:%M:%S} UTC) ", fmt::gmtime(seconds));
    if (flags & kLogEpochSeconds)
        text += fmt::format("({}) ", static_cast<long long>(seconds));
    if (flags & kLogEpochFraction) {
        const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
        char fraction[64];
        std::snprintf(fraction, sizeof fraction, "%g", static_cast<double>(micros) / 1e6);
        text += fmt::format("({}) ", fraction);
    }
    if (flags & kLogElapsed) {
        static std::optional<steady_clock::time_point> firstStamp;
        const auto stamp = steady_clock::now();
        if (!firstStamp)
            firstStamp = stamp;
        text += fmt::format("[t={:10f}] ", duration<double>(stamp - *firstStamp).count());
    }
    if (flags & kLogThreadTag)
        text += fmt::format("[t={}] ", threadTag(currentThreadId()));
    return text;
}
}  // namespace

struct zrStatusLog::List {
    zrStatusLog* head = nullptr;
    zrStatusLog* current = nullptr;  // kept for other users; nothing here sets it

    ~List() {
        while (zrStatusLog* log = head) {
            unlink(log);
            if (log->flags_ & kLogOwnedByList)
                delete log;
        }
    }

    void insert(zrStatusLog* log) {
        zrStatusLog* before = nullptr;
        zrStatusLog* after = head;
        while (after != nullptr && compareNoCase(after->name_, log->name_) < 0) {
            before = after;
            after = after->next_;
        }
        log->previous_ = before;
        log->next_ = after;
        (before != nullptr ? before->next_ : head) = log;
        if (after != nullptr)
            after->previous_ = log;
        log->list_ = this;
    }

    void unlink(zrStatusLog* log) {
        (log->previous_ != nullptr ? log->previous_->next_ : head) = log->next_;
        if (log->next_ != nullptr)
            log->next_->previous_ = log->previous_;
        if (current == log)
            current = nullptr;
        log->next_ = log->previous_ = nullptr;
        log->list_ = nullptr;
    }
};

zrStatusLog::List& zrStatusLog::list() {
    static List logs;
    return logs;
}

zrStatusLog::zrStatusLog(std::string name, uint32_t flags)
    : flags_(flags), name_(std::move(name)), lines_(maxLines_), colours_(maxLines_, kLogWhite) {}

zrStatusLog::~zrStatusLog() {
    closeFile();
    if (list_ != nullptr)
        list_->unlink(this);
}

zrStatusLog* zrStatusLog::FindOrCreateLog(std::string_view name) {
    List& logs = list();
    for (zrStatusLog* log = logs.head; log != nullptr; log = log->next_)
        if (compareNoCase(log->name_, name) == 0)
            return log;
    createDirectory(logDirectory(), true);
    const uint32_t flags = name.empty() ? (kLogFlag1 | kLogOwnedByList | kLogNoFile) : (kLogFlag1 | kLogOwnedByList);
    auto* log = new zrStatusLog(std::string(name), flags);
    logs.insert(log);
    return log;
}

zrStatusLog* zrStatusLog::FirstLog() { return list().head; }

void zrStatusLog::SetBounceLimit(uint64_t bytes) { bounceLimit = bytes; }

void zrStatusLog::BounceAllLogs() {
    // A bounce line that itself reaches the limit must not start another round.
    if (bouncing)
        return;
    bouncing = true;
    try {
        for (zrStatusLog* log = list().head; log != nullptr; log = log->next_) {
            for (auto& line : log->lines_)
                line.clear();
            log->closeFile();
            log->PostText(kLogWhite, kBounceLine);
        }
    } catch (...) {
        bouncing = false;
        throw;
    }
    bouncing = false;
}

void zrStatusLog::PostText(uint32_t colour, std::string_view text) {
    if (silenced() || text.empty())
        return;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        PostLine(text.substr(start, end - start), colour);
        start = end + 1;
    }
    if (start < text.size())
        PostLine(text.substr(start), colour);
}

void zrStatusLog::PostLine(std::string_view text, uint32_t colour) {
    if (silenced())
        return;
    if (file_.IsOpen()) {
        if (const uint32_t error = lockFirstByte(file_.Handle()); error != 0)
            throw zrSystemError(fmt::format("LockFileEx() failed: {}", resultCodeFromError(error)));
    }
    std::move(lines_.begin() + 1, lines_.end(), lines_.begin());
    std::move(colours_.begin() + 1, colours_.end(), colours_.begin());
    lines_.back() = std::string(text);
    colours_.back() = colour;
    writeLine(text);
    if (file_.IsOpen())
        unlockFirstByte(file_.Handle());
}

void zrStatusLog::writeLine(std::string_view text) {
    if (flags_ & kLogNoFile)
        return;
    if (!file_.IsOpen())
        openFile();
    if (file_.IsOpen() && !text.empty()) {
        const std::string line = fmt::format("{}{}\n", prefixes(flags_), text);
        if (file_.WriteBytes(static_cast<uint32_t>(line.size()), line.data()) == 1) {
            bytesWritten_ += line.size();
            if (!(flags_ & kLogNoFlush))
                file_.FlushOut();
        }
        if (bytesWritten_ >= bounceBase_ + bounceLimit)
            BounceAllLogs();
    }
    if (flags_ & kLogEcho) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
}

void zrStatusLog::openFile() {
    closeFile();
    if (flags_ & kLogNoFile)
        return;
    const std::string directory = logDirectory();
    const std::string path = directory.empty() ? name_ : joinPaths(directory, name_);
    createDirectory(parentPath(path), true);

    if (!(flags_ & kLogNoRotate)) {
        const std::string oldest = statusLogFileName(path, kOldestGeneration);
        makeFileWritable(oldest);
        removeFile(oldest);
        for (int generation = kOldestGeneration; generation > 0; --generation)
            renameReplacing(statusLogFileName(path, generation - 1), statusLogFileName(path, generation));
    }

    file_.OpenFile(statusLogFileName(path, 0), (flags_ & kLogAppend) ? "at" : "wt");
    flags_ |= kLogAppend;

    bytesWritten_ = 0;
    if (file_.IsOpen() && seekFile(file_.Handle(), 0, SEEK_END) == 0) {
        const int64_t length = tellFile(file_.Handle());
        bytesWritten_ = length > 0 ? static_cast<uint64_t>(length) : 0;
    }
    bounceBase_ = bytesWritten_ >= bounceLimit ? bytesWritten_ : 0;
}

std::string statusLogFileName(std::string_view path, int generation) {
    const auto [base, extension] = splitExtension(path);
    return fmt::format("{}.{}.{}", base, generation, extension);
}

uint64_t threadTag(uint32_t threadId) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; ++i) {
        hash ^= (threadId >> (8 * i)) & 0xFFu;
        hash *= 0x100000001b3ull;
    }
    return hash;
}
