/*
 * Checks the named logs by posting lines and comparing the lines kept in memory with the files
 * left in the log directory. A log lives until the process ends and opens its file with its first
 * written line, so tests use separate log names, and those that write files clear old ones and set
 * special flags before posting. LogsSuppressed and the bounce limit are shared by the whole
 * process, so a test that changes one puts it back before it ends.
 */
#include "status_log.h"

#include "paths.h"
#include "test_directory.h"
#include "thread_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {
// The path of a log's file in the log directory, as the log names it.
std::string logFile(const std::string& name, int generation) {
    // The generation number goes in after the directory is joined on: "rot.log" with generation 1
    // ends in "rot.1.log".
    return statusLogFileName(joinPaths(logDirectory(), name), generation);
}

// Log files are text files: Windows writes a carriage return before each line feed.
std::string readLogFile(const std::string& name, int generation) {
    // Only a carriage return directly before a line feed is dropped. A lone one, even as the last
    // byte, stays and makes a comparison fail.
    std::string text = TestDirectory::readFile(logFile(name, generation));
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            plain += text[i];
    return plain;
}

// Clears generations 0 to 3, so that a file from an earlier run is neither rotated into a result
// nor counted. Both calls take an error code because a missing generation is normal and must not
// throw. Write permission comes first, since Windows refuses to delete a read-only file.
void removeLogFiles(const std::string& name) {
    for (int generation = 0; generation <= 3; ++generation) {
        std::error_code ignored;
        std::filesystem::permissions(logFile(name, generation), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove(logFile(name, generation), ignored);
    }
}

// The count must not exceed the 40 lines a log keeps, or the range would start before the first
// one.
std::vector<std::string> newestLines(const zrStatusLog& log, size_t count) {
    const auto& lines = log.Lines();
    return std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(count), lines.end());
}

// Keeps a log's lines in memory only for the length of a test.
zrStatusLog& memoryLog(const std::string& name) {
    // The flag is added to those the log already has, and must be there before the first post,
    // which would otherwise open a file.
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog(name);
    log.SetFlags(log.Flags() | kLogNoFile);
    return log;
}

// The search resumes one character after each hit, not after its end, so overlapping matches count
// too.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
}  // namespace

TEST(StatusLog, CreatesOnDemandAndFindsByNameWithoutCase) {
    zrStatusLog* log = zrStatusLog::FindOrCreateLog("lookup-test.log");
    EXPECT_EQ(zrStatusLog::FindOrCreateLog("LOOKUP-TEST.LOG"), log);
    EXPECT_EQ(log->Name(), "lookup-test.log");
    EXPECT_EQ(log->Flags(), kLogFlag1 | kLogOwnedByList);
    // The 40 slots exist from the start, empty and white, so a new log has as many lines as a busy
    // one. Tests therefore look at the newest lines and not at the size.
    EXPECT_EQ(log->Lines().size(), 40u);
    EXPECT_EQ(log->Colours(), std::vector<uint32_t>(40, 0xFFFFFFFF));
    EXPECT_FALSE(log->ForceWrite());
    EXPECT_EQ(zrStatusLog::FindOrCreateLog("")->Flags(), kLogFlag1 | kLogOwnedByList | kLogNoFile);

    zrStatusLog::FindOrCreateLog("order-b");
    zrStatusLog::FindOrCreateLog("Order-A");
    zrStatusLog::FindOrCreateLog("order-c");
    std::vector<std::string> names;
    for (zrStatusLog* each = zrStatusLog::FirstLog(); each != nullptr; each = each->NextLog())
        names.push_back(each->Name());
    // std::tolower is undefined for negative values, hence the cast to unsigned char first.
    auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // The comparison is strict, so two names that differ only in case would fail it as well as a
    // wrong order. Logs created by other tests are in the same list and are checked along with
    // these three.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(lower(names[i - 1]), lower(names[i]));
}

TEST(StatusLog, StoresLinesSplitAtLineFeeds) {
    zrStatusLog& log = memoryLog("lines-test.log");
    struct PostCase {
        const char* text;
        std::vector<std::string> stored;
    };
    // A line feed ends a line and does not start another: "single\n" stores one line, "\n" one
    // empty line, and "a\n\nb" three.
    const PostCase cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"single\n", {"single"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The marker bounds the case from above. One stored line too many would push it out of the
        // compared range, and one too few would bring in a line from before it.
        log.PostText(0xFF00FF00, "marker");
        log.PostText(0xFFFF0000, c.text);
        std::vector<std::string> expected = {"marker"};
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(newestLines(log, expected.size()), expected);
        EXPECT_EQ(log.Colours().back(), 0xFFFF0000u);
    }
    // An empty text stores no line at all, unlike "\n", so both the last line and its colour must
    // stay as they were.
    log.PostText(0xFF00FF00, "last");
    log.PostText(0xFFFF0000, "");
    EXPECT_EQ(log.Lines().back(), "last");
    EXPECT_EQ(log.Colours().back(), 0xFF00FF00u);

    for (int i = 1; i <= 41; ++i)
        log.PostLine("line " + std::to_string(i), static_cast<uint32_t>(i));
    EXPECT_EQ(log.Lines().front(), "line 2");
    EXPECT_EQ(log.Lines().back(), "line 41");
    EXPECT_EQ(log.Colours().front(), 2u);
    EXPECT_EQ(log.Colours().back(), 41u);
}

TEST(StatusLog, SuppressedLogsStoreAndWriteNothingUnlessForced) {
    const std::string name = "suppressed-test.log";
    removeLogFiles(name);
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog(name);
    // Posted before silencing, so that the file exists and holds a known text to compare with.
    log.PostLine("before", 0xFFFFFFFF);

    zrStatusLog::LogsSuppressed = true;
    log.PostText(0xFFFFFFFF, "hidden\nhidden too");
    log.PostLine("hidden line", 0xFFFFFFFF);
    EXPECT_EQ(log.Lines().back(), "before");
    EXPECT_EQ(readLogFile(name, 0), "before\n");

    // Forcing lets this log write while LogsSuppressed is still true. The hidden lines are not
    // made up for: "forced" follows "before" directly.
    log.SetForceWrite(true);
    log.PostText(0xFFFFFFFF, "forced");
    // Put back for the tests that follow. A failed EXPECT does not leave the test, so this line is
    // still reached.
    zrStatusLog::LogsSuppressed = false;
    EXPECT_EQ(log.Lines().back(), "forced");
    EXPECT_EQ(readLogFile(name, 0), "before\nforced\n");
}

TEST(StatusLog, FileNamesOfGenerations) {
    struct NameCase {
        const char* path;
        int generation;
        const char* file;
    };
    // The number goes before the last dot of the file name, so "archive.tar.gz" splits at ".gz". A
    // dot in a directory does not count, with either kind of slash: "dir.d/plain" has no
    // extension, and its result ends in a bare dot.
    const NameCase cases[] = {
        {"Log/zorvandbg.log", 0, "Log/zorvandbg.0.log"},
        {"C:\\Kel Live\\Log\\zorvandbg.log", 3, "C:\\Kel Live\\Log\\zorvandbg.3.log"},
        {"archive.tar.gz", 1, "archive.tar.1.gz"},
        {"dir.d/plain", 2, "dir.d/plain.2."},
        {"dir.d\\plain", 0, "dir.d\\plain.0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(statusLogFileName(c.path, c.generation), c.file);
    }
}

TEST(StatusLog, RotatesGenerationsOnOpeningAndAppendsAfterwards) {
    const std::string name = "rotation-test/rot.log";
    removeLogFiles(name);
    // The test writes files here before the log opens its own, so the directory has to exist
    // already.
    createDirectory(parentPath(logFile(name, 0)), true);
    // Each file holds its own number, so its text tells after a rotation which generation it came
    // from.
    for (int generation = 0; generation <= 3; ++generation) {
        std::ofstream out(logFile(name, generation), std::ios::binary);
        out << "generation " << generation << "\n";
    }
    // The oldest file is made writable before it is deleted.
    std::filesystem::permissions(logFile(name, 3), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);

    zrStatusLog& log = *zrStatusLog::FindOrCreateLog(name);
    log.PostLine("first", 0xFFFFFFFF);
    // Every file has moved up by one: 0 became 1, 1 became 2 and 2 became 3. The text "generation
    // 3" is gone.
    EXPECT_EQ(readLogFile(name, 0), "first\n");
    EXPECT_EQ(readLogFile(name, 1), "generation 0\n");
    EXPECT_EQ(readLogFile(name, 2), "generation 1\n");
    EXPECT_EQ(readLogFile(name, 3), "generation 2\n");
    EXPECT_TRUE(log.Flags() & kLogAppend);
    EXPECT_EQ(log.BytesWritten(), 6u);  // what was handed to the file, before any text translation

    // A bounce reopens every log: rotated again, and the new file is appended to.
    zrStatusLog::BounceAllLogs();
    EXPECT_EQ(readLogFile(name, 0), "--------- Bounced Log ---------\n");
    EXPECT_EQ(readLogFile(name, 1), "first\n");
    EXPECT_EQ(readLogFile(name, 2), "generation 0\n");
    EXPECT_EQ(readLogFile(name, 3), "generation 1\n");
    // The bounce empties the kept lines before it posts its own, so the line before the newest is
    // empty and no longer "first".
    EXPECT_EQ(log.Lines().back(), "--------- Bounced Log ---------");
    EXPECT_EQ(newestLines(log, 2).front(), "");
}

TEST(StatusLog, NoRotateTruncatesOnceThenAppends) {
    const std::string name = "norotate-test.log";
    removeLogFiles(name);
    {
        std::ofstream out(logFile(name, 0), std::ios::binary);
        out << "left over\n";
    }
    // Creating the log does not touch the file. That leaves time to set kLogNoRotate before the
    // first post opens it; the old text is then cut off and not moved to generation 1.
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog(name);
    log.SetFlags(log.Flags() | kLogNoRotate);
    log.PostLine("fresh", 0xFFFFFFFF);
    EXPECT_EQ(readLogFile(name, 0), "fresh\n");
    EXPECT_FALSE(std::filesystem::exists(logFile(name, 1)));
}

TEST(StatusLog, PrefixesInTheirOrder) {
    const std::string name = "prefix-test.log";
    removeLogFiles(name);
    zrStatusLog& log = *zrStatusLog::FindOrCreateLog(name);

    // No other test stamps elapsed time, so this is the process's first such line.
    log.SetFlags(log.Flags() | kLogElapsed);
    log.PostLine("first", 0xFFFFFFFF);
    log.PostLine("", 0xFFFFFFFF);  // nothing is written for an empty line
    log.PostLine("second", 0xFFFFFFFF);
    // The first stamped line is 21 characters long: "[t=" (3), the time padded to 10, "] " (2),
    // "first" (5) and the line feed. The rest of the text must be the second line alone.
    const std::string elapsed = readLogFile(name, 0);
    EXPECT_EQ(elapsed.substr(0, 21), "[t=  0.000000] first\n");
    EXPECT_TRUE(std::regex_match(elapsed.substr(21), std::regex(R"(\[t= *[0-9]+\.[0-9]{6}\] second\n)")))
        << elapsed;
    EXPECT_EQ(log.Lines().back(), "second");  // kept lines have no prefixes

    log.SetFlags(log.Flags() | kLogLocalTime | kLogUtcTime | kLogEpochSeconds | kLogEpochFraction | kLogThreadTag);
    log.PostLine("all", 0xFFFFFFFF);
    // Skipping the length read earlier leaves just the new line, which works because the open file
    // is appended to.
    const std::string all = readLogFile(name, 0).substr(elapsed.size());
    const std::string date = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)";
    // The order is fixed whatever flags are set: local time, UTC, epoch seconds, epoch time in
    // exponent form, elapsed time, thread tag. The tag is computed here on the thread that posted,
    // so it has to match.
    const std::regex pattern("\\(" + date + "\\) \\(" + date + R"( UTC\) \(\d{10,}\) \(\d\.\d+e\+\d+\) )" +
                             R"(\[t= *[0-9]+\.[0-9]{6}\] \[t=)" + std::to_string(threadTag(currentThreadId())) +
                             R"(\] all\n)");
    EXPECT_TRUE(std::regex_match(all, pattern)) << all;
}

TEST(StatusLog, ThreadTagIsFnv1aOfTheIdentifierBytes) {
    // Zero still hashes four zero bytes, so its tag is neither zero nor the bare FNV starting
    // value.
    EXPECT_EQ(threadTag(0), 5558979605539197941ull);
    EXPECT_EQ(threadTag(0x12345678), 14758243562650612581ull);  // bytes 78 56 34 12
}

TEST(StatusLog, EchoWritesTheBareLineToStandardOutput) {
    zrStatusLog& log = memoryLog("echo-test.log");
    log.SetFlags(kLogNoFile | kLogEcho | kLogThreadTag);
    testing::internal::CaptureStdout();
    log.PostText(0xFFFFFFFF, "echoed\nlines");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no file, no echo

    const std::string name = "echo-file-test.log";
    removeLogFiles(name);
    zrStatusLog& echoing = *zrStatusLog::FindOrCreateLog(name);
    // The thread tag is switched on to show that prefixes do not reach standard output: the
    // captured text is the posted lines alone.
    echoing.SetFlags(echoing.Flags() | kLogEcho | kLogThreadTag);
    testing::internal::CaptureStdout();
    echoing.PostText(0xFFFFFFFF, "echoed\nlines");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "echoed\nlines\n");
}

TEST(StatusLog, BouncesAllLogsAtTheSizeLimitOnce) {
    const std::string rotating = "bounce-test/rotating.log";
    const std::string fixed = "bounce-test/fixed.log";
    const std::string other = "bounce-test/other.log";
    for (const auto& name : {rotating, fixed, other})
        removeLogFiles(name);
    const std::string line(49, 'x');  // 50 bytes with its line feed

    // With 50 bytes a line, three lines make 150 and stay below the limit, and the fourth reaches
    // exactly 200. Reaching the limit is enough; it need not be passed.
    zrStatusLog::SetBounceLimit(200);
    zrStatusLog& otherLog = *zrStatusLog::FindOrCreateLog(other);
    // This log is far below the limit itself. Its file is opened now to show that one full log
    // bounces the others too.
    otherLog.PostLine("other before", 0xFFFFFFFF);

    zrStatusLog& log = *zrStatusLog::FindOrCreateLog(rotating);
    for (int i = 0; i < 3; ++i)
        log.PostLine(line, 0xFFFFFFFF);
    EXPECT_FALSE(std::filesystem::exists(logFile(rotating, 1)));
    log.PostLine(line, 0xFFFFFFFF);  // the 200th byte

    const std::string bounce = "--------- Bounced Log ---------";
    EXPECT_EQ(readLogFile(rotating, 1), line + "\n" + line + "\n" + line + "\n" + line + "\n");
    EXPECT_EQ(readLogFile(rotating, 0), bounce + "\n");
    EXPECT_EQ(readLogFile(other, 1), "other before\n");
    EXPECT_EQ(readLogFile(other, 0), bounce + "\n");
    // 39 empty lines and then the bounce line: the kept lines were cleared in this log as well.
    EXPECT_EQ(otherLog.Lines(), [&] {
        std::vector<std::string> lines(40);
        lines.back() = bounce;
        return lines;
    }());

    // A log that does not rotate reopens its full file: it bounces again only
    // after another limit's worth of bytes, not on every line.
    zrStatusLog& fixedLog = *zrStatusLog::FindOrCreateLog(fixed);
    fixedLog.SetFlags(fixedLog.Flags() | kLogNoRotate);
    for (int i = 0; i < 4; ++i)
        fixedLog.PostLine(line, 0xFFFFFFFF);
    for (int i = 0; i < 3; ++i)
        fixedLog.PostLine("short", 0xFFFFFFFF);
    std::string fixedText = readLogFile(fixed, 0);
    EXPECT_EQ(occurrences(fixedText, bounce), 1u);
    // Three times "short" and a line feed are 18 bytes. Finding them side by side shows that no
    // bounce line came between them.
    EXPECT_EQ(fixedText.substr(fixedText.size() - 18), "short\nshort\nshort\n");
    EXPECT_EQ(fixedLog.Lines().back(), "short");
    // Since the reopening, the bounce line (32 bytes) and the short lines (18) have added 50
    // bytes. Three long lines bring that to 200, so these four cause one more bounce and not two.
    for (int i = 0; i < 4; ++i)
        fixedLog.PostLine(line, 0xFFFFFFFF);
    EXPECT_EQ(occurrences(readLogFile(fixed, 0), bounce), 2u);

    // The limit holds for every log in the process; left at 200, it would bounce the files of
    // later tests.
    zrStatusLog::SetBounceLimit(zrStatusLog::kDefaultBounceLimit);
}
