/*
 * Checks symbol lookup and its fall-backs against a fake symbol handler, without real modules or
 * processes. Most tests start from the same two modules, change one thing in the handler and
 * compare the resulting entry. Where a failure is expected, the captured diagnostics are compared
 * as whole texts, so their wording, order and line ends count too. The handler also records the
 * record sizes it was asked for, which shows when a retry took place.
 */
#include "stackwalk/symbol_lookup.h"

#include "stackwalk/diagnostic_capture.h"
#include "stackwalk/stack_entry_print.h"
#include "stackwalk/fake_symbol_handler.h"
#include "stackwalk/stack_walk_errors.h"

#include <gtest/gtest.h>

namespace {

// This equals the preferred address given to game.exe below, so rebasing leaves its addresses
// unchanged.
constexpr uint64_t kGameBase = 0x140000000;
// util.dll prefers 0x180000000 instead, so a rebased address differs visibly from the one passed
// in.
constexpr uint64_t kUtilBase = 0x7ff812340000;

// Two modules: "game.exe" with symbols and lines, "util.dll" with none.
FakeSymbolHandler twoModules() {
    FakeSymbolHandler handler;
    handler.modules.push_back(
        {kGameBase, 0x100000, "game.exe", "C:\\Games\\Velka\\game.exe", {uint64_t{0x140000000}, {}, ""}});
    handler.modules.push_back(
        {kUtilBase, 0x100000, "util.dll", "C:\\Games\\Velka\\util.dll", {uint64_t{0x180000000}, {}, ""}});
    handler.symbols.push_back({kGameBase + 0x1000, 0x80, "?openDoor@Door@@QEAAXH@Z"});
    // Tests reach this symbol as symbols[1] and util.dll as modules[1], so the order of these
    // insertions matters.
    handler.symbols.push_back({kGameBase + 0x2000, 0x40, "lampSwitch"});
    handler.undecorated["?openDoor@Door@@QEAAXH@Z"] = "void __cdecl Door::openDoor(int)";
    handler.undecorated["lampSwitch"] = "lampSwitch";
    // The only address with a source line, 0x10 bytes into openDoor.
    handler.lines[kGameBase + 0x1010] = {42, "D:\\src\\world\\door.cpp"};
    return handler;
}

TEST(SymbolLookup, SymbolisesAFrameWithItsLine) {
    FakeSymbolHandler handler = twoModules();
    DiagnosticCapture diagnostics;
    const zrStackEntry entry = symbolizeFrame(handler, 0, kGameBase + 0x1010);
    // The offset 0x10 is the distance from the symbol's start at 0x1000 to the frame at 0x1010.
    EXPECT_EQ(entry, (zrStackEntry{"game.exe", "void __cdecl Door::openDoor(int)", 0x10,
                                   "D:\\src\\world\\door.cpp", 42, true}));
    EXPECT_EQ(diagnostics.text(), "");
}

TEST(SymbolLookup, FrameWithoutLineKeepsSymbolAndOffset) {
    FakeSymbolHandler handler = twoModules();
    const zrStackEntry entry = symbolizeFrame(handler, 1, kGameBase + 0x2004);
    EXPECT_EQ(entry, (zrStackEntry{"game.exe", "lampSwitch", 4, "", 0, false}));
}

TEST(SymbolLookup, NameThatCannotBeUndecoratedIsKeptAndReported) {
    FakeSymbolHandler handler = twoModules();
    handler.undecorated.erase("lampSwitch");
    // The error text brings its own line end, and the message that quotes it adds none.
    handler.error = "The parameter is incorrect.\r\n";
    DiagnosticCapture diagnostics;
    const zrStackEntry entry = symbolizeFrame(handler, 3, kGameBase + 0x2000);
    EXPECT_EQ(entry.symbol, "lampSwitch");
    EXPECT_EQ(diagnostics.text(), "Failed to unmangle symbol lampSwitch on level 3: The parameter is incorrect.\r\n");
}

TEST(SymbolLookup, NameOfExactlyTheFirstRecordsRoomNeedsNoRetry) {
    struct Case {
        std::size_t nameLength;
        std::vector<uint64_t> recordBytes;
    };
    // The first record holds (2134 - 88) / 2 + 1 = 1024 characters, so 1024 is the last length
    // that needs one request. For 1025 the retry asks for 2 * 1025 + 88 = 2138 bytes, for 3000 it
    // asks for 6088.
    const Case cases[] = {{1023, {2134}}, {1024, {2134}}, {1025, {2134, 2138}}, {3000, {2134, 6088}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameLength);
        FakeSymbolHandler handler = twoModules();
        handler.symbols[1].name = std::string(c.nameLength, 'n');
        const zrSymbolLookup lookup = symbolFromAddressWithRetry(handler, kGameBase + 0x2000);
        EXPECT_EQ(lookup.name.size(), c.nameLength);
        EXPECT_EQ(handler.recordBytesAsked, c.recordBytes);
    }
}

TEST(SymbolLookup, RecordSmallerThanItsFixedPartIsRefused) {
    FakeSymbolHandler handler = twoModules();
    try {
        symbolFromAddress(handler, kGameBase + 0x2000, 87);
        FAIL() << "no error";
    } catch (const zrStackWalkError& error) {
        EXPECT_STREQ(error.what(), "symbol info buffer too small");
    }
    // The size is checked before the handler is called, so no request was recorded.
    EXPECT_TRUE(handler.recordBytesAsked.empty());
    // The smallest record holds one character.
    try {
        symbolFromAddress(handler, kGameBase + 0x2000, 88);
        FAIL() << "no error";
    } catch (const zrStackWalkBufferTooSmall& tooSmall) {
        // The exception reports the whole length of "lampSwitch", not the single character that
        // had room.
        EXPECT_EQ(tooSmall.nameLength(), 10u);
    }
    handler.symbols[1].name = "f";
    EXPECT_EQ(symbolFromAddress(handler, kGameBase + 0x2000, 88).name, "f");
}

TEST(SymbolLookup, NameLongerThanTheRetryFallsBackToTheAddress) {
    FakeSymbolHandler handler = twoModules();
    // The name reported is longer than the room on both attempts: 1025 characters against 1024,
    // then 1027 against the 1026 that 2138 bytes hold.
    handler.growingNames = true;
    DiagnosticCapture diagnostics;
    const zrStackEntry entry = symbolizeFrame(handler, 2, kGameBase + 0x2000);
    // The fall-back gives 0x2000 + 0x140000000. The offset stays 0 because the address text
    // already stands for the whole position.
    EXPECT_EQ(entry, (zrStackEntry{"game.exe", "0x140002000", 0, "", 0, false}));
    EXPECT_EQ(handler.recordBytesAsked, (std::vector<uint64_t>{2134, 2138}));
    EXPECT_EQ(diagnostics.text(), "Failed to get symbol for level 2: symbol name of 1027 characters does not fit\n");
}

// Addresses without a symbol: the text, the module and what standard error gets.
TEST(SymbolLookup, AddressesWithoutSymbolFallBack) {
    struct Case {
        const char* name;
        uint64_t address;
        zrImageBase image;  // of util.dll
        zrStackEntry entry;
        std::string diagnostics;
    };
    // Each row starts with this line, since neither module has a symbol at the tested addresses;
    // rows whose fall-back fails as well add a second one.
    const std::string lookupFailed = "Failed to get symbol for level 4: failed to lookup symbol: not found\n";
    // The rows cover a rebased address, a preferred address of 0 that must not be taken for a
    // missing one, an address in no module, and a failure at each of the four image steps. With an
    // unreadable image the module name is still known, so only the text changes to a marked
    // offset.
    const Case cases[] = {
        {"rebased to the image's preferred address", kUtilBase + 0x1F2A0, {uint64_t{0x180000000}, {}, ""},
         {"util.dll", "0x18001F2A0", 0, "", 0, false}, lookupFailed},
        {"short addresses take eight digits", kUtilBase + 0x10, {uint64_t{0}, {}, ""},
         {"util.dll", "0x00000010", 0, "", 0, false}, lookupFailed},
        {"outside every module", 0x1000, {}, {"", "0x00001000 (process space)", 0, "", 0, false},
         lookupFailed + "failed to get module info: not found\n"},
        {"module file gone", kUtilBase + 0x1F2A0, {std::nullopt, zrImageStep::OpenFile, "gone\n"},
         {"util.dll", "0x0001F2A0 (offset)", 0, "", 0, false},
         lookupFailed + "unable to virtualize address: couldn't CreateFile for module C:\\Games\\Velka\\util.dll: gone\n"},
        {"no section", kUtilBase + 0x20, {std::nullopt, zrImageStep::CreateSection, "denied\n"},
         {"util.dll", "0x00000020 (offset)", 0, "", 0, false},
         lookupFailed +
             "unable to virtualize address: couldn't CreateFileMapping for module C:\\Games\\Velka\\util.dll: denied\n"},
        {"no view", kUtilBase + 0x20, {std::nullopt, zrImageStep::MapView, "no memory\n"},
         {"util.dll", "0x00000020 (offset)", 0, "", 0, false},
         lookupFailed +
             "unable to virtualize address: couldn't MapViewOfFile for module C:\\Games\\Velka\\util.dll: no memory\n"},
        {"not an image", kUtilBase + 0x20, {std::nullopt, zrImageStep::ImageHeader, "bad format\n"},
         {"util.dll", "0x00000020 (offset)", 0, "", 0, false},
         lookupFailed + "unable to virtualize address: couldn't get image header for module "
                        "C:\\Games\\Velka\\util.dll: bad format\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSymbolHandler handler = twoModules();
        // Only util.dll's image is replaced, so the row outside every module is unaffected by its
        // empty image.
        handler.modules[1].image = c.image;
        handler.error = "not found\n";
        DiagnosticCapture diagnostics;
        EXPECT_EQ(symbolizeFrame(handler, 4, c.address), c.entry);
        EXPECT_EQ(diagnostics.text(), c.diagnostics);
    }
}

TEST(SymbolLookup, SymbolWhoseModuleIsUnknownIsAFailedLookup) {
    FakeSymbolHandler handler = twoModules();
    // The symbol lies below both modules, so the symbol is found but the search for its module
    // fails.
    handler.symbols.push_back({0x5000, 0x10, "stray"});
    handler.error = "gone\n";
    DiagnosticCapture diagnostics;
    const zrStackEntry entry = symbolizeFrame(handler, 0, 0x5004);
    // The name "stray" is dropped along with the failed lookup. The fall-back then misses the
    // module too, which is why two messages follow.
    EXPECT_EQ(entry.symbol, "0x00005004 (process space)");
    EXPECT_EQ(diagnostics.text(),
              "Failed to get symbol for level 0: failed to get module name: gone\nfailed to get module info: gone\n");
}

TEST(SymbolLookup, LongAddressesArePrintedWhole) {
    // A handler without modules sends the address straight to the process-space text.
    FakeSymbolHandler handler;
    // Eight digits are a minimum width, not a limit, so all sixteen digits appear.
    EXPECT_EQ(addressFallback(handler, 0x7ffe12345678ABCDu).text, "0x7FFE12345678ABCD (process space)");
}

}  // namespace
