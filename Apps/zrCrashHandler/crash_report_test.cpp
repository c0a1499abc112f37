#include "crash_report.h"

#include "stackwalk/diagnostic_capture.h"
#include "stackwalk/fake_symbol_handler.h"
#include "stackwalk/stack_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

const std::string kHead = "KelLive.1.918 - abc1234 - External.Release\nOS: Windows 10\nCPU: Demo CPU\nRAM: 8192 MiB\n\n"
                          "Stack Trace:\n";

std::string reportOf(const std::vector<zrStackEntry>& frames) {
    return crashReportText("KelLive.1.918 - abc1234 - External.Release", "OS: Windows 10\nCPU: Demo CPU\nRAM: 8192 MiB",
                           frames);
}

TEST(CrashReportText, EmptyListEndsWithTheHeading) { EXPECT_EQ(reportOf({}), kHead); }

TEST(CrashReportText, EntryLines) {
    struct Case {
        const char* name;
        zrStackEntry entry;
        std::string line;
    };
    const Case cases[] = {
        {"module, symbol, file and line", {"game.exe", "Door::open", 16, "C:\\src\\world\\main.cpp", 42, true},
         "Level 00: game.exe!Door::open (File: main.cpp:42)"},
        {"file without line", {"game.exe", "Door::open", 16, "C:\\src\\world\\main.cpp", 0, false},
         "Level 00: game.exe!Door::open (File: main.cpp)"},
        {"no module", {"", "0x00001000 (process space)", 0, "", 0, false}, "Level 00: 0x00001000 (process space)"},
        {"posix path", {"zrCrashDemoClient", "demoDepth1(int)", 9, "/src/demo/client.cpp", 7, true},
         "Level 00: zrCrashDemoClient!demoDepth1(int) (File: client.cpp:7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportOf({c.entry}), kHead + c.line);
    }
}

TEST(CrashReportText, LevelsHaveTwoDigitsAtLeastAndNoLineFeedAtTheEnd) {
    std::vector<zrStackEntry> frames(101, zrStackEntry{"m", "f", 0, "", 0, false});
    const std::string text = reportOf(frames);
    EXPECT_NE(text.find("\nLevel 07: m!f\nLevel 08: m!f\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\nLevel 99: m!f\nLevel 100: m!f"));
}

// A client in this process's memory: exception pointers and a context at
// made-up addresses, read through a table of readable ranges.
class FakeReportPlatform final : public zrCrashReportPlatform {
public:
    std::vector<std::string> calls;
    std::map<uint64_t, std::vector<uint8_t>> memory;  // readable ranges by start address
    bool self = false;
    std::vector<uint8_t> walkedContext;

    void writeDump(const std::string& path, const zrCrashTarget&) override { calls.push_back("dump " + path); }
    bool isCurrentProcess(const zrCrashTarget&) override { return self; }
    bool readClientMemory(const zrCrashTarget&, uint64_t address, void* buffer, std::size_t bytes) override {
        calls.push_back("read " + std::to_string(address) + " " + std::to_string(bytes));
        for (const auto& [start, range] : memory) {
            if (address >= start && address - start + bytes <= range.size()) {
                std::memcpy(buffer, range.data() + (address - start), bytes);
                return true;
            }
        }
        return false;
    }
    std::size_t threadContextBytes() override { return 16; }
    std::unique_ptr<zrStackWalkPlatform> openStackWalk(const zrCrashTarget&, std::vector<uint8_t>& context) override;
};

// Walks two frames whose addresses are the context's first two words.
class ContextWalk final : public zrStackWalkPlatform {
public:
    explicit ContextWalk(const std::vector<uint8_t>& context) {
        std::memcpy(addresses_, context.data(), 2 * sizeof(uint64_t));
        symbols_.modules.push_back({0, 0x10000, "client", "/opt/client", {}});
        symbols_.symbols.push_back({addresses_[0], 1, "inner"});
        symbols_.symbols.push_back({addresses_[1], 1, "outer"});
        symbols_.undecorated = {{"inner", "inner"}, {"outer", "outer"}};
    }
    struct State final : zrStackFrame {
        int steps = 0;
    };
    std::shared_ptr<zrStackFrame> startFrame() override { return std::make_shared<State>(); }
    bool step(zrStackFrame& frame) override { return ++static_cast<State&>(frame).steps <= 3; }
    uint64_t programCounter(const zrStackFrame& frame) const override {
        return addresses_[static_cast<const State&>(frame).steps - 1];
    }
    uint64_t returnAddress(const zrStackFrame& frame) const override {
        return static_cast<const State&>(frame).steps < 3 ? 1 : 0;
    }
    zrSymbolHandler& symbolHandler() override { return symbols_; }

private:
    uint64_t addresses_[3] = {};
    FakeSymbolHandler symbols_;
};

std::unique_ptr<zrStackWalkPlatform> FakeReportPlatform::openStackWalk(const zrCrashTarget&,
                                                                        std::vector<uint8_t>& context) {
    walkedContext = context;
    return std::make_unique<ContextWalk>(context);
}

std::vector<uint8_t> words(std::initializer_list<uint64_t> values) {
    std::vector<uint8_t> bytes(values.size() * 8);
    std::size_t at = 0;
    for (uint64_t value : values) std::memcpy(bytes.data() + 8 * at++, &value, 8);
    return bytes;
}

zrCrashTarget targetAt(uint64_t exceptionPointers) {
    zrCrashTarget target;
    target.exceptionPointersAddress = exceptionPointers;
    return target;
}

TEST(CrashReport, WritesTheDumpReadsTheContextAndWalks) {
    FakeReportPlatform platform;
    platform.memory[0x5000] = words({0x6000, 0x7000});
    platform.memory[0x7000] = words({0x100, 0x200});
    const std::vector<zrStackEntry> frames = runCrashReport(targetAt(0x5000), platform, "/logs/crash.dmp");
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"dump /logs/crash.dmp", "read 20480 16", "read 28672 16"}));
    EXPECT_EQ(platform.walkedContext, words({0x100, 0x200}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].symbol, "inner");
    EXPECT_EQ(frames[1].symbol, "outer");
}

TEST(CrashReport, UnreadableContextGivesNoFramesButTheDump) {
    struct Case {
        const char* name;
        std::map<uint64_t, std::vector<uint8_t>> memory;
    };
    const Case cases[] = {
        {"exception pointers unreadable", {}},
        {"exception pointers cut short", {{0x5000, std::vector<uint8_t>(12)}}},
        {"context unreadable", {{0x5000, words({0x6000, 0x7000})}}},
        {"context cut short", {{0x5000, words({0x6000, 0x7000})}, {0x7000, std::vector<uint8_t>(15)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReportPlatform platform;
        platform.memory = c.memory;
        DiagnosticCapture diagnostics;
        EXPECT_TRUE(runCrashReport(targetAt(0x5000), platform, "crash.dmp").empty());
        EXPECT_EQ(platform.calls.front(), "dump crash.dmp");
        EXPECT_EQ(diagnostics.text(), "Unable to read the crashed thread's context. No stack trace will be available.");
    }
}

TEST(CrashReport, OwnProcessIsCopiedDirectly) {
    const std::vector<uint8_t> context = words({0x300, 0x400});
    const uint64_t pointers[2] = {0, reinterpret_cast<uint64_t>(context.data())};
    FakeReportPlatform platform;
    platform.self = true;
    const std::vector<zrStackEntry> frames =
        runCrashReport(targetAt(reinterpret_cast<uint64_t>(pointers)), platform, "crash.dmp");
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"dump crash.dmp"}));
    EXPECT_EQ(platform.walkedContext, context);
    EXPECT_EQ(frames.size(), 2u);
}

TEST(CrashReport, DumpPathIsInTheLogDirectory) { EXPECT_TRUE(crashDumpPath().ends_with("Log/crash.dmp") ||
                                                             crashDumpPath().ends_with("Log\\crash.dmp")); }

}  // namespace
