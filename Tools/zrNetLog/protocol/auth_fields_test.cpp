#include "protocol/auth_fields.h"
#include "protocol/display_nodes.h"

#include "protocol/fields.h"
#include "testing/auth_payload.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <gtest/gtest.h>

namespace {

struct FieldCase {
    const char* name;
    FieldReader read;
    const char* text;
    std::vector<uint8_t> bytes;
    uint64_t consumed;
    std::string nodes;   // the children of "root", two spaces deep
    std::string error = "";
};

constexpr FieldSpec kNumberElement{"Number %1", fieldUInt32};

void expectField(const FieldCase& c) {
    SCOPED_TRACE(c.name);
    DecodeHarness harness;
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0xEE);
    const DecodeResult result = harness.decodeUnder(
        [&](DisplayNode* root, ChunkQueue& queue) { c.read(queue, root, c.text); }, bytes);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(result.tree, "root\n" + c.nodes);
    EXPECT_EQ(result.error, c.error);
}

std::u16string repeated(char16_t unit, std::size_t count) { return std::u16string(count, unit); }

TEST(AuthFields, ShowsEachKind) {
    const FieldCase cases[] = {
        {"address bytes in wire order", fieldAddress, "Address: %1.%2.%3.%4", PayloadBuilder().bytes({192, 168, 0, 1}),
         4, "  Address: 192.168.0.1\n"},
        {"flags as 8 hex digits", fieldHex8, "Account Flags: 0x%1", PayloadBuilder().u32(0x2A), 4,
         "  Account Flags: 0x0000002a\n"},
        {"encryption key words in wire order", fieldEncryptionKey, "Encryption Key: (0x%1, 0x%2, 0x%3, 0x%4)",
         PayloadBuilder().u32(0xDEADBEEF).u32(1).u32(0x00ABCDEF).u32(0), 16,
         "  Encryption Key: (0xdeadbeef, 0x00000001, 0x00abcdef, 0x00000000)\n"},
        {"fixed string cut at 63 units", fieldFixedWideString<64>, "Age Filename: %1",
         PayloadBuilder().bytes(wideUnits(repeated(u'x', 64))), 128,
         "  Age Filename: " + std::string(63, 'x') + "\n"},
        {"fixed string starting with zero", fieldFixedWideString<64>, "Age Filename: %1",
         PayloadBuilder().u16(0).bytes(wideUnits(repeated(u'x', 63))), 128, "  Age Filename: \n"},
        {"fixed string ends at its first zero", fieldFixedWideString<64>, "Age Filename: %1",
         PayloadBuilder().bytes(wideUnits({u"Meadow\0Stream", 13})).zeros(2 * 51), 128,
         "  Age Filename: Meadow\n"},
        {"long fixed string", fieldFixedWideString<1024>, "Age Description: %1",
         PayloadBuilder().bytes(wideUnits(repeated(u'd', 1024))), 2048,
         "  Age Description: " + std::string(1023, 'd') + "\n"},
        {"sized string of 8 bytes", fieldSizedWideString, "Game Name: %1",
         PayloadBuilder().u32(8).bytes(wideUnits(u"\u00e9t\u00e9")).u16(0), 12, "  Game Name: \u00e9t\u00e9\n"},
        {"sized string of the largest size", fieldSizedWideString, "Game Name: %1",
         PayloadBuilder().u32(kLargestSizedWideStringBytes).zeros(6), 11, "",
         "Message incomplete: no more data"},
        {"sized string one byte too large", fieldSizedWideString, "Game Name: %1",
         PayloadBuilder().u32(kLargestSizedWideStringBytes + 1).zeros(6), 4, "",
         "Field too large (67108865 bytes)"},
        {"blob bytes are skipped", fieldBlob, "Blob_1: %1 bytes", PayloadBuilder().u32(3).bytes({1, 2, 3}), 7,
         "  Blob_1: 3 bytes\n"},
        {"blob of the largest size is still skipped", fieldBlob, "Blob_1: %1 bytes",
         PayloadBuilder().u32(kLargestFieldBytes).zeros(6), 11, "  Blob_1: 67108864 bytes\n",
         "Message incomplete: no more data"},
        {"blob one byte too large", fieldBlob, "Blob_1: %1 bytes", PayloadBuilder().u32(kLargestFieldBytes + 1).zeros(6),
         4, "", "Field too large (67108865 bytes)"},
        {"unseen ref", fieldVaultRef, "Parent: %1;  Child: %2;  Owner: %3;  [%4]",
         PayloadBuilder().u32(1).u32(2).u32(3).u8(0), 13, "  Parent: 1;  Child: 2;  Owner: 3;  []\n"},
        {"seen ref", fieldVaultRef, "Parent: %1;  Child: %2;  Owner: %3;  [%4]",
         PayloadBuilder().u32(1).u32(2).u32(3).u8(2), 13, "  Parent: 1;  Child: 2;  Owner: 3;  [SEEN]\n"},
        {"empty list shows its group", fieldList<kNumberElement>, "Numbers", PayloadBuilder().u32(0), 4,
         "  Numbers\n"},
        {"list elements under the group", fieldList<kNumberElement>, "Numbers", PayloadBuilder().u32(2).u32(7).u32(8),
         12,
         "  Numbers\n"
         "    Number 7\n"
         "    Number 8\n"},
        {"skipped word before the group", fieldList<kNumberElement, 1>, "Numbers",
         PayloadBuilder().u32(1).u32(99).u32(7), 12,
         "  Numbers\n"
         "    Number 7\n"},
        {"list longer than the data", fieldList<kNumberElement>, "Numbers", PayloadBuilder().u32(1000).u32(7), 9,
         "  Numbers\n"
         "    Number 7\n",
         "Message incomplete: no more data"},
    };
    for (const FieldCase& c : cases) expectField(c);
}

TEST(AuthFields, AgeEntryHoldsItsFieldsUnderTheInstance) {
    const std::vector<uint8_t> entry = PayloadBuilder()
        .bytes(byteRun(0x00, 16))
        .bytes(fixedWideString(u"Workshop", 64))
        .bytes(fixedWideString(u"Workshop", 64))
        .bytes(fixedWideString(u"Bob's", 64))
        .bytes(fixedWideString(u"A %1 place", 1024))
        .i32(-1)
        .i32(1)
        .u32(4294967295u)
        .u32(0);
    ASSERT_EQ(entry.size(), 2464u);
    const FieldCase c{"age entry", fieldAgeEntry, "Age Instance %1", entry, 2464,
                      "  Age Instance {03020100-0504-0706-0809-0a0b0c0d0e0f}\n"
                      "    Age Filename: Workshop\n"
                      "    Age Instance Name: Workshop\n"
                      "    Age User Name: Bob's\n"
                      "    Age Description: A %1 place\n"
                      "    Age Sequence: -1\n"
                      "    Age Language: 1\n"
                      "    Population: 4294967295\n"
                      "    Current Population: 0\n"};
    expectField(c);
}

}  // namespace
