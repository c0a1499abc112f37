#include "capture/log_file.h"

#include "diagnostics/debug_channel.h"
#include "capture/net_log_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File fileWith(const std::string& contents) {
    File file(std::tmpfile());
    std::fwrite(contents.data(), 1, contents.size(), file.get());
    std::rewind(file.get());
    return file;
}

std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::getc(file)) != EOF;) text += char(c);
    return text;
}

struct Entry {
    std::vector<uint8_t> payload;
    uint32_t timeStamp;
    int direction;
    bool operator==(const Entry&) const = default;
};

struct ReadResult {
    std::vector<Entry> entries;
    std::string debug;
};

ReadResult readAll(const std::string& contents) {
    ReadResult result;
    DebugSink previous = setDebugSink([&](std::string_view text) { result.debug.append(text); });
    File file = fileWith(contents);
    Entry entry{{0xEE}, 99, 9};
    while (getChunk(file.get(), entry.payload, entry.timeStamp, entry.direction)) result.entries.push_back(entry);
    setDebugSink(std::move(previous));
    return result;
}

std::vector<uint8_t> bytesUpTo(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(uint8_t(i));
    return bytes;
}

// Seventeen bytes written with two-character line ends, as a Windows
// checkout turns a log's line feeds.
std::string crlfLog() { return "[>>> 0]\r\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n10\r\n[<<< 2]\r\n"; }

const std::string kUnexpected = "[getChunk]\nUnexpected character in input\n";

struct WriteCase {
    const char* name;
    int direction;
    uint32_t timeStamp;
    std::vector<uint8_t> payload;
    std::string expected;
};

TEST(LogFile, WritesEntriesExactly) {
    const WriteCase cases[] = {
        {"six bytes", 0, 7, {0, 0, 1, 0, 0, 0}, "[>>> 7]\n00 00 01 00 00 00\n"},
        {"empty payload", 1, 0, {}, "[<<< 0]\n"},
        {"sixteen bytes", 0, 1, bytesUpTo(16), "[>>> 1]\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"},
        {"seventeen bytes", 1, 2, bytesUpTo(17),
         "[<<< 2]\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n10\n"},
        {"stamp above int32 range", 0, 4294967295u, {0xAB}, "[>>> -1]\nAB\n"},
        {"direction 7 counts as server to client", 7, 2147483648u, {0xff}, "[<<< -2147483648]\nFF\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        File file(std::tmpfile());
        writeLogEntry(file.get(), c.direction, c.timeStamp, c.payload);
        EXPECT_EQ(contentsOf(file.get()), c.expected);
    }
}

TEST(LogFile, RoundTripsEveryByteAndStamp) {
    File file(std::tmpfile());
    const std::vector<Entry> written = {
        {bytesUpTo(256), 4294967295u, 1},
        {{}, 0, 0},
        {bytesUpTo(33), 2147483647u, 0},
        {{0x0A, 0x5B, 0x20}, 2147483648u, 1},
    };
    for (const Entry& entry : written) writeLogEntry(file.get(), entry.direction, entry.timeStamp, entry.payload);
    const ReadResult read = readAll(contentsOf(file.get()));
    EXPECT_EQ(read.entries, written);
    EXPECT_EQ(read.debug, "");
}

struct ReadCase {
    const char* name;
    std::string contents;
    std::vector<Entry> entries;
};

TEST(LogFile, ReadsEntriesAsWritten) {
    const ReadCase cases[] = {
        {"empty file", "", {}},
        {"header right after header", "[>>> 5]\n[<<< 6]\n01\n", {{{}, 5, 0}, {{1}, 6, 1}}},
        {"last line without line feed", "[<<< 3]\n01 02 FF", {{{1, 2, 0xFF}, 3, 1}}},
        {"last header without line feed", "[<<< 3]\n01\n[>>> 4]", {{{1}, 3, 1}, {{}, 4, 0}}},
        {"negative stamp wraps", "[<<< -1]\n", {{{}, 4294967295u, 1}}},
        {"lowest negative stamp", "[<<< -2147483648]\n", {{{}, 2147483648u, 1}}},
        {"stamp written unsigned", "[>>> 4294967295]\n", {{{}, 4294967295u, 0}}},
        {"stamp with a plus sign", "[>>> +42]\n", {{{}, 42, 0}}},
        {"lower case digits", "[>>> 0]\nab cd EF\n", {{{0xAB, 0xCD, 0xEF}, 0, 0}}},
        {"carriage returns before the line feeds", crlfLog(), {{bytesUpTo(17), 0, 0}, {{}, 2, 1}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readAll(c.contents);
        EXPECT_EQ(read.entries, c.entries);
        EXPECT_EQ(read.debug, "");
    }
}

// How reading stops: the entries before the problem are read, the entry it
// is in is not, and the reader tells the line and the problem; getChunk
// reads the same entries and writes its debug text.
struct StopCase {
    const char* name;
    std::string contents;
    std::size_t entries;
    long malformedLine;   // 0: the file ended cleanly
    std::string problem;
};

TEST(LogFileReader, TellsWhereAndWhyReadingStopped) {
    const std::string two = "[>>> 1]\n01 02\n[<<< 2]\n03\n";
    const std::string notHeader = " is not a log entry header such as \"[>>> 1234]\"";
    const StopCase cases[] = {
        {"empty file", "", 0, 0, ""},
        {"whole log", two, 2, 0, ""},
        {"last byte line without its line feed", "[>>> 1]\n01 02", 1, 0, ""},
        {"text from the first line", "Nadia\n", 0, 1, "\"Nadia\"" + notHeader},
        {"binary file", std::string("\x7f" "ELF\x02\x01\0\0", 8), 0, 1, "\"\\x7fELF\\x02\\x01\\x00\\x00\"" + notHeader},
        {"a long line is cut in the message", std::string(60, 'x') + "\n", 0, 1,
         "\"" + std::string(40, 'x') + "\"..." + notHeader},
        {"text in two-byte characters", "Małgorzata\r\n", 0, 1, "\"Małgorzata\"" + notHeader},
        {"blank first line", "\n[>>> 1]\n01\n", 0, 1,
         "an empty line is not a log entry header such as \"[>>> 1234]\""},
        {"bad mark after two entries", two + "[=== 3]\n04\n", 2, 5, "\"[=== 3]\"" + notHeader},
        {"mark cut by the end of the file", two + "[>>", 2, 5, "\"[>>\"" + notHeader},
        {"mark without its blank", "[>>>x9]\n0a\n", 0, 1, "\"[>>>x9]\"" + notHeader},
        {"header without its bracket", two + "[<<< 3\n04\n", 2, 5,
         "\"[<<< 3\" is not a log entry header: it has no closing \"]\""},
        {"text after the header", "[<<< 3] Door01\n04\n", 0, 1,
         "\"[<<< 3] Door01\" is not a log entry header: it has text after its closing \"]\""},
        {"stamp that is not a number", "[>>> 12x34]\n", 0, 1,
         "\"[>>> 12x34]\" is not a log entry header: its time stamp \"12x34\" is not a number"},
        {"stamp with blanks", "[>>>  42]\n", 0, 1,
         "\"[>>>  42]\" is not a log entry header: its time stamp \" 42\" is not a number"},
        {"stamp without digits", "[>>> ]\n", 0, 1,
         "\"[>>> ]\" is not a log entry header: its time stamp \"\" is not a number"},
        {"stamp too large", "[>>> 4294967296]\n", 0, 1,
         "\"[>>> 4294967296]\" is not a log entry header: its time stamp 4294967296 does not fit in 32 bits"},
        {"stamp too small", "[>>> -2147483649]\n", 0, 1,
         "\"[>>> -2147483649]\" is not a log entry header: its time stamp -2147483649 does not fit in 32 bits"},
        {"letters where a byte is", two + "[>>> 3]\n01 zz 02\n", 2, 6, "\"zz\" is not a byte in hexadecimal"},
        {"a byte line that starts with a blank", "[>>> 3]\n01\n A\n", 0, 3, "\" A\" is not a byte in hexadecimal"},
        {"a digit cut by the line end", "[>>> 3]\n01 02 A\n[>>> 4]\n", 0, 2,
         "\"A\" is cut short: a byte takes two hexadecimal digits"},
        {"a digit cut by the end of the file", two + "[>>> 3]\n0", 2, 6,
         "\"0\" is cut short: a byte takes two hexadecimal digits"},
        {"a byte followed by a letter", "[>>> 3]\n01x02\n", 0, 2, "\"x\" after the byte \"01\" is neither a blank nor a line end"},
        {"three digits", "[>>> 3]\n012\n", 0, 2, "\"2\" after the byte \"01\" is neither a blank nor a line end"},
        {"a carriage return alone", "[>>> 3]\n01\r02\n", 0, 2,
         "a carriage return after the byte \"01\" is not followed by a line feed"},
        {"a blank before the line end", "[>>> 3]\n01 02 \n", 0, 2, "the byte line ends in a blank"},
        {"a blank before the end of the file", "[>>> 3]\n01 ", 0, 2, "the byte line ends in a blank"},
        {"an empty line between entries", "[>>> 1]\n01\n\n[>>> 2]\n", 0, 3, "an empty line inside a log entry"},
        {"a header inside a byte line", "[>>> 1]\n01 [?? 2]\n", 0, 2, "\"[?\" is not a byte in hexadecimal"},
        {"an empty line in a two-character log", "[>>> 1]\r\n01\r\n\r\n", 0, 3, "an empty line inside a log entry"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string debug;
        DebugSink previous = setDebugSink([&](std::string_view text) { debug.append(text); });
        File file = fileWith(c.contents);
        LogFileReader reader(file.get());
        std::vector<Entry> entries;
        Entry entry;
        while (reader.next(entry.payload, entry.timeStamp, entry.direction)) entries.push_back(entry);
        EXPECT_FALSE(reader.next(entry.payload, entry.timeStamp, entry.direction));   // it stays stopped
        setDebugSink(std::move(previous));
        EXPECT_EQ(reader.entries(), c.entries);
        EXPECT_EQ(reader.malformed(), c.malformedLine != 0);
        EXPECT_EQ(reader.malformedLine(), c.malformedLine);
        EXPECT_EQ(reader.problem(), c.problem);
        EXPECT_EQ(reader.readError(), 0);
        EXPECT_EQ(debug, c.malformedLine != 0 ? kUnexpected : "");
        if (c.malformedLine != 0)
            EXPECT_EQ(reader.malformedMessage("capture/Game.log"),
                      "capture/Game.log:" + std::to_string(c.malformedLine) + ": " + c.problem);
        const ReadResult read = readAll(c.contents);
        EXPECT_EQ(read.entries, entries);
        EXPECT_EQ(read.debug, debug);
    }
}

// The reader takes whole byte positions straight from its buffer of 64 KiB
// and the rest one character at a time: across the buffer's end, with line
// feeds or CR LF, and with a bad digit at each place around that end, it
// reads what getChunk reads and stops on the line of the bad digit.
TEST(LogFileReader, ReadsAsGetChunkAcrossItsBuffer) {
    File written(std::tmpfile());
    for (uint32_t i = 0; i < 1200; ++i) writeLogEntry(written.get(), int(i % 2), i, bytesUpTo(int(i % 40)));
    const std::string lf = contentsOf(written.get());
    ASSERT_GT(lf.size(), 70000u);
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string* log : {&lf, static_cast<const std::string*>(&crlf)}) {
        for (std::size_t at = 65530; at < 65550; ++at) {
            SCOPED_TRACE(at);
            std::string contents = *log;
            const bool digit = std::isxdigit(static_cast<unsigned char>(contents[at])) != 0;
            if (digit) contents[at] = 'z';
            File file = fileWith(contents);
            LogFileReader reader(file.get());
            std::vector<Entry> entries;
            Entry entry;
            DebugSink previous = setDebugSink([](std::string_view) {});
            while (reader.next(entry.payload, entry.timeStamp, entry.direction)) entries.push_back(entry);
            setDebugSink(std::move(previous));
            EXPECT_EQ(entries, readAll(contents).entries);
            EXPECT_EQ(reader.malformedLine(), digit ? 1 + long(std::count(contents.begin(), contents.begin() + long(at), '\n')) : 0);
            if (!digit) EXPECT_EQ(entries.size(), 1200u);
        }
    }
}

TEST(NetLogHeader, ParsesAndSerialisesLittleEndian) {
    const uint8_t bytes[NetLogHeader::kSize] = {5, 0, 0, 0, 7, 0, 0, 0, 0x15, 0xCD, 0x5B, 0x07,
                                                0xAA, 0xBB, 0xCC, 0xDD, 0x10, 0, 0, 0, 1, 0, 0, 0};
    const NetLogHeader header = NetLogHeader::parse(bytes);
    EXPECT_EQ(header.protocol, 5u);
    EXPECT_EQ(header.direction, 7u);
    EXPECT_EQ(header.timeStamp, 123456789u);
    EXPECT_EQ(header.payloadBytes, 0x100000010ull);
    uint8_t again[NetLogHeader::kSize];
    header.serialize(again);
    EXPECT_EQ(NetLogHeader::parse(again).payloadBytes, header.payloadBytes);
    EXPECT_EQ(again[12], 0);   // the ignored word is written as zero
}

TEST(NetLogHeader, MapsPipeProtocolsToIndicesAndFiles) {
    EXPECT_EQ(protocolIndexOf(2), 0);
    EXPECT_EQ(protocolIndexOf(4), 1);
    EXPECT_EQ(protocolIndexOf(5), 2);
    for (uint32_t unsupported : {0u, 1u, 3u, 6u, 0xFFFFFFFFu}) EXPECT_FALSE(protocolIndexOf(unsupported));
    EXPECT_STREQ(logFileNameOf(0), "GateKeeper.log");
    EXPECT_STREQ(logFileNameOf(1), "Auth.log");
    EXPECT_STREQ(logFileNameOf(2), "Game.log");
}

}  // namespace
