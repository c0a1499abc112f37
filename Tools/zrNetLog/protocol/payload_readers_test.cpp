/*
 * Checks the field readers and display texts against hand-built bytes and fixed expected strings.
 * The reader tests push bytes into a ChunkQueue and compare both the value and how far the queue
 * advanced, because a wrong advance would spoil the fields that follow. The text tests call the
 * formatting functions directly, with values at the edges of their ranges.
 */
#include "protocol/payload_readers.h"

#include "protocol/decode_error.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One reader, its input and the outcome. The consumed count covers length words, extra words and
// terminators as well as the text: the first case is 2 + 2 + 3 = 7.
struct TextCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<QString(ChunkQueue&)> read;
    QString expected;
    uint64_t consumed;
};

TEST(PayloadReaders, TextTypesConsumeExactlyTheirBytes) {
    // Bytes beyond the field, so that a reader which takes too many gets them and shows a wrong
    // consumed count instead of running out of input.
    const std::vector<uint8_t> trailing = {0xEE, 0xEE, 0xEE, 0xEE};
    const TextCase cases[] = {
        {"safe string with extra word", PayloadBuilder().u16(0x0003).u16(0xBEEF).hex("61 62 63"), readSafeString, "abc", 7},
        {"safe string with top bits set", PayloadBuilder().u16(0xF003).hex("61 62 63"), readSafeString, "abc", 5},
        {"inverted safe string", PayloadBuilder().u16(0xF003).hex("9E 9D 9C"), readSafeString, "abc", 5},
        {"first byte below 0x80 keeps later high bytes",
         PayloadBuilder().u16(0xF002).hex("61 C3"), readSafeString, QString::fromUtf8("a\xC3"), 4},
        {"empty safe string", PayloadBuilder().u16(0xF000), readSafeString, "", 2},
        {"safe string with embedded zero", PayloadBuilder().u16(0xF003).hex("61 00 62"), readSafeString,
         QString::fromUtf16(u"a\0b", 3), 5},
        {"wide safe string", PayloadBuilder().u16(0x1002).u16('h').u16('i').u16(0), readWideSafeString, "hi", 8},
        {"wide safe string with extra word", PayloadBuilder().u16(0x0001).u16(7).u16('x').u16(0),
         readWideSafeString, "x", 8},
        {"inverted wide safe string", PayloadBuilder().u16(0xF002).u16(uint16_t(~'o')).u16(uint16_t(~'k')).u16(0),
         readWideSafeString, "ok", 8},
        {"net string", PayloadBuilder().netString("ab"), readNetString, "ab", 6},
        {"empty net string", PayloadBuilder().u16(0), readNetString, "", 2},
        {"zero uuid", PayloadBuilder().zeros(16), readUuid, "{00000000-0000-0000-0000-000000000000}", 16},
        {"uuid fields", PayloadBuilder().hex("78 56 34 12 bc 9a f0 de 01 23 45 67 89 ab cd ef"), readUuid,
         "{12345678-9abc-def0-0123-456789abcdef}", 16},
        {"digest", PayloadBuilder().hex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 fe ff 7f"), readDigest20,
         "000102030405060708090a0b0c0d0e0f10feff7f", 20},
        {"last result code", PayloadBuilder().u32(48), readResultCode, "kNetErrVaultNodeAccessViolation", 4},
        {"first result code", PayloadBuilder().u32(0), readResultCode, "kNetSuccess", 4},
        {"invalid result code", PayloadBuilder().u32(49), readResultCode, "(INVALID RESULT CODE - 49)", 4},
        {"huge result code", PayloadBuilder().u32(0xFFFFFFFF), readResultCode, "(INVALID RESULT CODE - 4294967295)", 4},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each case, so that consumed() counts this field alone.
        ChunkQueue queue;
        queue.push(c.bytes, 0);
        queue.push(trailing, 0);
        EXPECT_EQ(c.read(queue), c.expected);
        EXPECT_EQ(queue.consumed(), c.consumed);
    }
}

TEST(PayloadReaders, IntegersAreLittleEndianAndSigned) {
    // One queue serves all the reads, so they must stay in the order of the pushes. The values
    // show the sign handling: the byte 0x80 reads as -128, and the same four FF bytes read as
    // 4294967295 unsigned and -1 signed.
    ChunkQueue queue;
    queue.push(PayloadBuilder().u8(0xFF).u8(0x80).u8(2).u16(0x1234).u16(0xFFFE).u32(0xFFFFFFFF).u32(0xFFFFFFFF)
                   .u64(0x0102030405060708ull).f32(0.5f).f64(-2.25),
               0);
    EXPECT_EQ(readUInt8(queue), 255);
    EXPECT_EQ(readInt8(queue), -128);
    EXPECT_TRUE(readBool(queue));
    EXPECT_EQ(readUInt16(queue), 0x1234);
    EXPECT_EQ(readInt16(queue), -2);
    EXPECT_EQ(readUInt32(queue), 4294967295u);
    EXPECT_EQ(readInt32(queue), -1);
    EXPECT_EQ(readUInt64(queue), 0x0102030405060708ull);
    // 0.5 and -2.25 are exact in binary, so plain equality is enough here.
    EXPECT_EQ(readFloat(queue), 0.5f);
    EXPECT_EQ(readDouble(queue), -2.25);
    // The reads above add up to the 35 bytes pushed, so nothing may be left.
    EXPECT_FALSE(queue.hasChunk());
}

// Every code's text reads back to the code; other texts, and texts close to
// those resultCodeName makes, are no code.
TEST(PayloadReaders, ResultCodeTextsReadBack) {
    // 48 is the last code with a name and 49 the first shown by number; the largest uint32 checks
    // that no digit is lost.
    for (const uint32_t code : {0u, 1u, 47u, 48u, 49u, 200u, 4294967295u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(resultCodeOfName(resultCodeName(code)), code);
    }
    // Near misses: wrong case, a trailing blank, a number that has a name (5), a plus sign, one
    // more than uint32 holds, no digits, and no closing bracket.
    for (const char* text : {"", "kNetsuccess", "kNetSuccess ", "(INVALID RESULT CODE - 5)", "(INVALID RESULT CODE - +200)",
                             "(INVALID RESULT CODE - 4294967296)", "(INVALID RESULT CODE - )", "(INVALID RESULT CODE - 200"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(resultCodeOfName(QString::fromLatin1(text)));
    }
}

TEST(PayloadReaders, ShortReadOfAClosedQueueThrows) {
    ChunkQueue queue;
    // The count promises five units but a single byte follows, so the read runs out inside the
    // first unit.
    queue.push({0x05, 0x00, 'a'}, 0);
    EXPECT_THROW(readNetString(queue), NoMoreBytes);
}

// The 'g' format changes to an exponent once the number needs more than six digits before the
// point, as 1234567.5 does; 0.0001 is the smallest power of ten still written without one.
TEST(PayloadTexts, RealsHaveSixSignificantDigits) {
    EXPECT_EQ(realText(0.5), "0.5");
    EXPECT_EQ(realText(1234567.5), "1.23457e+06");
    EXPECT_EQ(realText(-3), "-3");
    EXPECT_EQ(realText(2.5), "2.5");
    EXPECT_EQ(realText(0.0001), "0.0001");
}

// 9999 is just under a millisecond and shows as zero, 10000 is the first to show as one, and the
// largest stamp still fits five digits of seconds.
TEST(PayloadTexts, TimeText) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00000.000"},        {10000000, "00001.000"}, {9999, "00000.000"},
        {10000, "00000.001"},    {123456789, "00012.345"}, {4294967295u, "00429.496"},
    };
    for (const auto& [stamp, text] : cases) EXPECT_EQ(timeText(stamp), text) << stamp;
}

// Covers a value padded to the minimum width and one that is wider than it.
TEST(PayloadTexts, BoolAndHex) {
    EXPECT_EQ(boolText(true), "True");
    EXPECT_EQ(boolText(false), "False");
    EXPECT_EQ(hexText(0x26B, 4), "026b");
    EXPECT_EQ(hexText(0x12345, 4), "12345");
    EXPECT_EQ(hexText(3, 8), "00000003");
}

}  // namespace
