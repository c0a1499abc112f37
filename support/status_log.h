#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "unix_stream.h"

class zrLog {
public:
    virtual ~zrLog() = default;
    virtual void Post(std::string_view text) = 0;
};

enum : uint32_t {
    kLogFlag1 = 0x1,
    kLogAppend = 0x2,
    kLogNoFile = 0x4,
    kLogOwnedByList = 0x8,
    kLogLocalTime = 0x40,
    kLogEcho = 0x80,
    kLogEpochSeconds = 0x100,
    kLogEpochFraction = 0x200,
    kLogNoRotate = 0x400,
    kLogElapsed = 0x1000,
    kLogThreadTag = 0x2000,
    kLogUtcTime = 0x4000,
    kLogNoFlush = 0x8000,
};

constexpr uint32_t kLogWhite = 0xFFFFFFFF;
constexpr uint32_t kLogGreen = 0xFF00FF00;
constexpr uint32_t kLogYellow = 0xFFFFFF00;
constexpr uint32_t kLogRed = 0xFFFF0000;

// A named, process-wide text log: keeps its last 40 lines with a colour each
// and appends every line to "<base>.0.<ext>" in the log directory, rotating
// older files to generations 1 to 3 when it opens the file. Lines are posted
// from one thread; the file is locked around each line against other
// processes.
class zrStatusLog final : public zrLog {
public:
    static constexpr uint32_t kMaxLines = 40;
    static constexpr uint64_t kDefaultBounceLimit = 300'000'000;

    // Set by a program to silence every log that is not forced.
    static bool LogsSuppressed;

    // The log of that name (ASCII case ignored), created when missing. The
    // list owns it until the process ends.
    static zrStatusLog* FindOrCreateLog(std::string_view name);

    // Logs in list order (sorted by name, case ignored).
    static zrStatusLog* FirstLog();
    zrStatusLog* NextLog() const { return next_; }

    // Restarts every log: kept lines become empty, files are closed and
    // reopened (so rotated) by the bounce line.
    static void BounceAllLogs();
    static void SetBounceLimit(uint64_t bytes);

    ~zrStatusLog() override;
    zrStatusLog(const zrStatusLog&) = delete;
    zrStatusLog& operator=(const zrStatusLog&) = delete;

    // zrLog:
    void Post(std::string_view text) override { PostText(kLogWhite, text); }

    // Posts every line of the text. Throws zrSystemError when the file cannot be locked.
    void PostText(uint32_t colour, std::string_view text);
    void PostLine(std::string_view text, uint32_t colour);

    template <typename... Args>
    void PostFormatted(uint32_t colour, fmt::format_string<Args...> format, Args&&... args) {
        PostText(colour, fmt::format(format, std::forward<Args>(args)...));
    }

    const std::string& Name() const { return name_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool ForceWrite() const { return forceWrite_; }
    void SetForceWrite(bool force) { forceWrite_ = force; }
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<uint32_t>& Colours() const { return colours_; }
    uint64_t BytesWritten() const { return bytesWritten_; }
    bool HasOpenFile() const { return file_.IsOpen(); }

private:
    struct List;
    friend struct List;

    zrStatusLog(std::string name, uint32_t flags);
    static List& list();

    bool silenced() const { return LogsSuppressed && !forceWrite_; }
    void writeLine(std::string_view text);
    void openFile();
    void closeFile() { file_.Close(); }

    uint32_t flags_;
    uint32_t maxLines_ = kMaxLines;
    std::string name_;
    qmUNIXStream file_;
    std::vector<std::string> lines_;
    std::vector<uint32_t> colours_;
    uint64_t bytesWritten_ = 0;
    // A file that is already at the limit when opened (not rotated away)
    // bounces only after another limit's worth of bytes, not on every line.
    uint64_t bounceBase_ = 0;
    bool forceWrite_ = false;
    zrStatusLog* next_ = nullptr;
    zrStatusLog* previous_ = nullptr;
    List* list_ = nullptr;
};

// The file of a generation (0 current, 1 to 3 older) of a log whose path,
// with its directory, is `path`: "zorvandbg.log" gives "zorvandbg.1.log".
std::string statusLogFileName(std::string_view path, int generation);

// The tag that prefixes lines of a thread: 64-bit FNV-1a over the four bytes
// of its identifier, lowest first.
uint64_t threadTag(uint32_t threadId);
