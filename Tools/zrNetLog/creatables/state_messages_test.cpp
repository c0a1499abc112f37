#include "creatables/state_messages.h"

#include "testing/creatable_cases.h"

#include <gtest/gtest.h>

namespace {

const std::string kEmptyNetHeader = "  <zrNetMessage>\n    Contents: 0x00000000\n";

ObjectIdRecord stateObject() {
    ObjectIdRecord id;
    id.classId = 0x0D7;
    id.number = 3;
    id.name = "Door";
    return id;
}
const std::string kObjectLines =
    "  Object\n"
    "    Contents: 0x00000000\n"
    "    Location: 00010020 (Flags: 0000)\n"
    "    Type: zrSDLModifier\n"
    "    ID: 3\n"
    "    Name: Door\n";

std::vector<uint8_t> blob(std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i);
    return bytes;
}

PayloadBuilder sdlState(uint16_t classId, const std::vector<uint8_t>& content, bool compressed) {
    PayloadBuilder out;
    out.u16(classId).u32(0);
    appendObjectId(out, stateObject());
    appendStreamRecord(out, content, compressed);
    return out.u8(1).u8(0).u8(1);
}

struct DumpCase {
    std::size_t bytes;
    const char* text;
};

TEST(BlobDump, SixteenBytesALineUpperCase) {
    const DumpCase cases[] = {
        {0, ""},
        {1, "00 "},
        {8, "00 01 02 03 04 05 06 07  "},
        {9, "00 01 02 03 04 05 06 07  08 "},
        {16, "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F "},
        {17, "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F\n10 "},
        {32, "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F\n10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F "},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<uint8_t> bytes = blob(c.bytes);
        EXPECT_EQ(blobDumpText(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())))
                      .toStdString(),
                  c.text);
    }
}

TEST(StateMessages, SDLStateBlobsInAFixedPitchFont) {
    const std::string tail = "  Initial State: True\n  Persist on Server: False\n  Is Avatar: True\n";
    const std::string family = " [family=Courier New]\n";
    runCreatableCases({
        {"empty blob", sdlState(0x2CD, {}, false), 2 + 4 + 19 + 9 + 3,
         kEmptyNetHeader + kObjectLines + "  SDL Blob\n    " + family + tail, "", "zrNetMsgSDLState"},
        {"sixteen bytes", sdlState(0x2CD, blob(16), false), 2 + 4 + 19 + 9 + 16 + 3,
         kEmptyNetHeader + kObjectLines + "  SDL Blob\n    00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F " + family +
             tail,
         "", "zrNetMsgSDLState"},
        {"seventeen bytes, broadcast and compressed", sdlState(0x329, blob(17), true),
         sdlState(0x329, blob(17), true).size(),
         kEmptyNetHeader + kObjectLines +
             "  SDL Blob\n    00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F\\n10 " + family + tail,
         "", "zrNetMsgSDLStateBCast"},
    });
}

PayloadBuilder sharedState(const std::function<void(PayloadBuilder&)>& variables, uint32_t count,
                           const std::vector<uint8_t>& trailing = {}) {
    PayloadBuilder state;
    appendCountedString(state, "TrainState");
    state.u32(count).u8(1);
    variables(state);
    state.bytes(trailing);
    PayloadBuilder out;
    out.u16(0x27D).u32(0);
    appendObjectId(out, stateObject());
    appendStreamRecord(out, state.take(), true);
    return out.u8(1);
}

TEST(StateMessages, SharedStateVariablesOfEveryType) {
    const auto everyType = [](PayloadBuilder& b) {
        b.safeString("Count").u8(0).i32(-5);
        b.safeString("Speed").u8(1).f32(2.5f);
        b.safeString("Open").u8(2).u8(1);
        b.safeString("Label").u8(3).safeString("abc");
        b.safeString("Stage").u8(4).u8(200);
        b.safeString("Note %2").u8(5).safeString("%1 x");
        b.safeString("Count").u8(6).u32(5);
        b.safeString("Time").u8(7).f64(1234567.5);
    };
    const PayloadBuilder all = sharedState(everyType, 8);
    const PayloadBuilder none = sharedState([](PayloadBuilder&) {}, 0);
    const std::string head = kEmptyNetHeader + kObjectLines + "  State Name: TrainState\n  Server May Delete: True\n";
    runCreatableCases({
        {"no variables", none, none.size(), head + "  Variables\n  Lock Request: True\n", "", "zrNetMsgTestAndSet"},
        {"every type", all, all.size(),
         head +
             "  Variables\n"
             "    Count: (Int) -5\n"
             "    Speed: (Float) 2.5\n"
             "    Open: (Bool) True\n"
             "    Label: (String) \"abc\"\n"
             "    Stage: (Byte) 200\n"
             "    Note %2: (Any) \"%1 x\"\n"
             "    Count: (UInt) 5\n"
             "    Time: (Double) 1.23457e+06\n"
             "  Lock Request: True\n",
         "", "zrNetMsgTestAndSet"},
    });
}

TEST(StateMessages, SharedStateErrors) {
    const PayloadBuilder unsupported =
        sharedState([](PayloadBuilder& b) { b.safeString("Open").u8(2).u8(0).safeString("Odd").u8(9).u32(1); }, 3);
    const PayloadBuilder leftOver = sharedState([](PayloadBuilder& b) { b.safeString("Open").u8(2).u8(0); }, 1, {0});
    const PayloadBuilder pastTheEnd = sharedState([](PayloadBuilder& b) { b.safeString("Open").u8(6).u8(0); }, 1);
    const std::string head = kEmptyNetHeader + kObjectLines + "  State Name: TrainState\n  Server May Delete: True\n";
    runCreatableCases({
        {"unsupported type code", unsupported, unsupported.size() - 1,
         head + "  Variables\n    Open: (Bool) False\n  Unsupported GenericVar (0009)\n",
         "Unsupported GenericVar (0009)\n", "", "SharedState parse incomplete\n", true},
        {"a byte left over", leftOver, leftOver.size() - 1, head + "  Variables\n    Open: (Bool) False\n", "", "",
         "SharedState parse incomplete\n"},
        {"a value past the end", pastTheEnd, pastTheEnd.size() - 1, head + "  Variables\n", "", "",
         "Message incomplete: no more data"},
    });
}

}  // namespace
