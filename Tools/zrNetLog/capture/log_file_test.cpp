#include "capture/log_file.h"

#include "diagnostics/debug_channel.h"
#include "capture/net_log_header.h"

#include <gtest/gtest.h>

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

// Seventeen bytes written with two-character line ends: the reader does not
// notice, and the bytes after the first byte line come out wrong.
std::string crlfLog() { return "[>>> 0]\r\n00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n10\r\n"; }
std::vector<uint8_t> crlfBytes() {
    std::vector<uint8_t> bytes = bytesUpTo(16);
    bytes.push_back(0x01);
    bytes.push_back(0x00);
    return bytes;
}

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
    std::string debug;
};

TEST(LogFile, ReadsEntriesAsWrittenAndTolerantly) {
    const ReadCase cases[] = {
        {"empty file", "", {}, ""},
        {"blank first line", "\n[>>> 1]\n00\n", {}, kUnexpected},
        {"header right after header", "[>>> 5]\n[<<< 6]\n01\n", {{{}, 5, 0}, {{1}, 6, 1}}, ""},
        {"last line without line feed", "[<<< 3]\n01 02 FF", {{{1, 2, 0xFF}, 3, 1}}, ""},
        {"bad mark stops after earlier entries", "[>>> 1]\n01\n[>-> 2]\n02\n", {{{1}, 1, 0}}, kUnexpected},
        {"any fourth mark character", "[>>>x9]\n0a\n", {{{0x0A}, 9, 0}}, ""},
        {"negative stamp wraps", "[<<< -1]\n", {{{}, 4294967295u, 1}}, ""},
        {"sign and blanks", "[>>>  +42]\n", {{{}, 42, 0}}, ""},
        {"stamp stops at first non-digit", "[>>> 12x34]\n", {{{}, 12, 0}}, ""},
        {"byte positions parsed like strtoul", "[>>> 0]\n A G1 f", {{{0x0A, 0x00, 0x0F}, 0, 0}}, ""},
        {"third character dropped whatever it is", "[>>> 0]\n01x02y", {{{1, 2}, 0, 0}}, ""},
        {"carriage returns shift the positions after a byte line", crlfLog(), {{crlfBytes(), 0, 0}}, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readAll(c.contents);
        EXPECT_EQ(read.entries, c.entries);
        EXPECT_EQ(read.debug, c.debug);
    }
}

struct StopCase {
    const char* name;
    std::string contents;
    std::size_t entries;
    long malformedLine;   // 0: the file ended cleanly
};

TEST(LogFileReader, TellsWhereAndWhyReadingStopped) {
    const std::string two = "[>>> 1]\n01 02\n[<<< 2]\n03\n";
    const StopCase cases[] = {
        {"empty file", "", 0, 0},
        {"whole log", two, 2, 0},
        {"last byte line without its line feed", "[>>> 1]\n01 02", 1, 0},
        {"text from the first line", "Nadia\n", 0, 1},
        {"blank first line", "\n[>>> 1]\n01\n", 0, 1},
        {"bad mark after two entries", two + "[=== 3]\n04\n", 2, 5},
        {"mark cut by the end of the file", two + "[>>", 2, 5},
        {"header of a later entry inside a byte line", "[>>> 1]\n01 [?? 2]\n", 1, 2},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        DebugSink previous = setDebugSink([](std::string_view) {});
        File file = fileWith(c.contents);
        LogFileReader reader(file.get());
        std::vector<uint8_t> payload;
        uint32_t timeStamp = 0;
        int direction = 0;
        while (reader.next(payload, timeStamp, direction)) {}
        setDebugSink(std::move(previous));
        EXPECT_EQ(reader.entries(), c.entries);
        EXPECT_EQ(reader.malformed(), c.malformedLine != 0);
        EXPECT_EQ(reader.malformedLine(), c.malformedLine);
        EXPECT_EQ(reader.readError(), 0);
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
