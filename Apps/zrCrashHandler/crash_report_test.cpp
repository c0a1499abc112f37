/*
 * Tests the report text and the run that produces its frames, without a crashed client. Fake
 * platforms answer the memory reads and supply a scripted walk, so a test decides which addresses
 * are readable and how deep the stack is. FakeReportPlatform records each dump and read in order
 * and walks the addresses found in the context; EndlessReportPlatform makes every read succeed and
 * counts the steps of a walk of any depth, for the frame and message limits.
 */
#include "crash_report.h"

#include "crash_test_support.h"
#include "stackwalk/diagnostic_capture.h"
#include "stackwalk/fake_symbol_handler.h"
#include "stackwalk/stack_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Everything in front of the first frame. It ends with the heading's line feed, so an expected
// report is this string with the frame lines appended.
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
    // Only the last part of a path is shown, with either kind of separator and on any platform. A
    // line number of 0 drops the ":line" part, and an empty module drops the "!" too. The third
    // value, 16 or 9 here, does not appear in the text.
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
    // 101 frames are numbered 0 to 100, so the last one is the first to need a third digit.
    std::vector<zrStackEntry> frames(101, zrStackEntry{"m", "f", 0, "", 0, false});
    const std::string text = reportOf(frames);
    EXPECT_NE(text.find("\nLevel 07: m!f\nLevel 08: m!f\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\nLevel 99: m!f\nLevel 100: m!f"));
}

// A client in this process's memory: exception pointers and a context at
// made-up addresses, read through a table of readable ranges.
class FakeReportPlatform final : public zrCrashReportPlatform {
public:
    // One shared list for dumps and reads, so that a test can check their order as well as their
    // arguments.
    std::vector<std::string> calls;
    std::map<uint64_t, std::vector<uint8_t>> memory;  // readable ranges by start address
    std::vector<uint8_t> walkedContext;

    void writeDump(const std::string& path, const zrCrashTarget&) override { calls.push_back("dump " + path); }
    bool readClientMemory(const zrCrashTarget&, uint64_t address, void* buffer, std::size_t bytes) override {
        calls.push_back("read " + std::to_string(address) + " " + std::to_string(bytes));
        for (const auto& [start, range] : memory) {
            // The whole read must lie inside one range: 16 bytes at 0x5000 fail on a range of 12.
            // Testing address >= start first keeps the unsigned subtraction from wrapping.
            if (address >= start && address - start + bytes <= range.size()) {
                std::memcpy(buffer, range.data() + (address - start), bytes);
                return true;
            }
        }
        return false;
    }
    // Two 64-bit words, just what ContextWalk copies out of the context.
    std::size_t threadContextBytes() override { return 16; }
    std::unique_ptr<zrStackWalkPlatform> openStackWalk(const zrCrashTarget&, std::vector<uint8_t>& context) override;
};

// Walks two frames whose addresses are the context's first two words.
class ContextWalk final : public zrStackWalkPlatform {
public:
    explicit ContextWalk(const std::vector<uint8_t>& context) {
        // Needs at least 16 bytes of context. The third address stays 0 and belongs to the frame
        // that ends the walk.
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
    // Steps 1 to 3 succeed and the fourth fails. The count is raised before the comparison, so it
    // is 1 while the first frame is looked at.
    bool step(zrStackFrame& frame) override { return ++static_cast<State&>(frame).steps <= 3; }
    uint64_t programCounter(const zrStackFrame& frame) const override {
        // Valid only after a successful step: counts 1 to 3 give indexes 0 to 2.
        return addresses_[static_cast<const State&>(frame).steps - 1];
    }
    uint64_t returnAddress(const zrStackFrame& frame) const override {
        // The third frame has no caller. The walk ends there without listing it, which is why
        // three steps give two frames.
        return static_cast<const State&>(frame).steps < 3 ? 1 : 0;
    }
    zrSymbolHandler& symbolHandler() override { return symbols_; }

private:
    uint64_t addresses_[3] = {};
    FakeSymbolHandler symbols_;
};

std::unique_ptr<zrStackWalkPlatform> FakeReportPlatform::openStackWalk(const zrCrashTarget&,
                                                                        std::vector<uint8_t>& context) {
    // Kept as a copy, so that a test can compare what the walk was given with what the client's
    // memory held.
    walkedContext = context;
    return std::make_unique<ContextWalk>(context);
}

std::vector<uint8_t> words(std::initializer_list<uint64_t> values) {
    std::vector<uint8_t> bytes(values.size() * 8);
    std::size_t at = 0;
    // Copied in the machine's own byte order, the order in which the words are read back.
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
    // The exception pointers are two words, and the second, 0x7000, is the address of the context.
    // The first, 0x6000, is not readable here and must not be needed.
    platform.memory[0x5000] = words({0x6000, 0x7000});
    platform.memory[0x7000] = words({0x100, 0x200});
    const std::vector<zrStackEntry> frames = runCrashReport(targetAt(0x5000), platform, "/logs/crash.dmp").frames;
    // The dump comes first, so it exists even if a later read fails. The reads are logged in
    // decimal: 0x5000 is 20480 and 0x7000 is 28672.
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
    // Both reads fail in two ways each: no range at the address, or a range too short for the 16
    // bytes, 12 for the pointers and 15 for the context. A partial read counts as none.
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
        // A new capture for each case, as the text is compared as a whole and must hold this
        // case's message alone.
        DiagnosticCapture diagnostics;
        EXPECT_TRUE(runCrashReport(targetAt(0x5000), platform, "crash.dmp").frames.empty());
        EXPECT_EQ(platform.calls.front(), "dump crash.dmp");
        // One whole line: the next message does not run on behind it.
        EXPECT_EQ(diagnostics.text(), "Unable to read the crashed thread's context. No stack trace will be available.\n");
    }
}

// A record's addresses are the client's word, never pointers of the
// handler's own, even when they name the handler's process: they are read
// like any client's, and an address that cannot be read gives no frames.
TEST(CrashReport, AddressesOfTheHandlersOwnMemoryAreReadLikeAnyClients) {
    const std::vector<uint8_t> context = words({0x300, 0x400});
    // Real addresses of this process, registered below as readable ranges. The two logged reads
    // prove that the report went through the platform and did not follow the pointers directly.
    const uint64_t pointers[2] = {0, reinterpret_cast<uint64_t>(context.data())};
    const uint64_t at = reinterpret_cast<uint64_t>(pointers);
    FakeReportPlatform platform;
    platform.memory[at] = words({pointers[0], pointers[1]});
    platform.memory[pointers[1]] = context;
    EXPECT_EQ(runCrashReport(targetAt(at), platform, "crash.dmp").frames.size(), 2u);
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"dump crash.dmp", "read " + std::to_string(at) + " 16",
                                                        "read " + std::to_string(pointers[1]) + " 16"}));
    EXPECT_EQ(platform.walkedContext, context);

    FakeReportPlatform unreadable;
    DiagnosticCapture diagnostics;
    // No range is registered, so the read at 8 just fails. Using 8 as a pointer would bring the
    // test process down.
    EXPECT_TRUE(runCrashReport(targetAt(8), unreadable, "crash.dmp").frames.empty());
}

// A stack of `depth` frames at addresses outside every module, so that each
// frame's lookup fails and says so twice (symbol, then module).
class EndlessWalk final : public zrStackWalkPlatform {
public:
    // The count belongs to the platform, because the test never holds the walk itself. The
    // platform must therefore outlive the walk.
    EndlessWalk(uint64_t depth, uint64_t* steps) : depth_(depth), steps_(steps) {}
    struct State final : zrStackFrame {
        uint64_t reached = 0;
    };
    std::shared_ptr<zrStackFrame> startFrame() override { return std::make_shared<State>(); }
    bool step(zrStackFrame& frame) override {
        ++*steps_;
        // Counts from 1, so exactly depth_ steps succeed.
        return ++static_cast<State&>(frame).reached <= depth_;
    }
    uint64_t programCounter(const zrStackFrame& frame) const override {
        return 0x1000 + static_cast<const State&>(frame).reached;
    }
    uint64_t returnAddress(const zrStackFrame& frame) const override {
        // Only the frame at depth_ has no caller. It ends the walk unlisted, so a depth of 40
        // gives 39 frames.
        return static_cast<const State&>(frame).reached < depth_ ? 1 : 0;
    }
    zrSymbolHandler& symbolHandler() override { return symbols_; }

private:
    uint64_t depth_;
    uint64_t* steps_;
    FakeSymbolHandler symbols_;
};

class EndlessReportPlatform final : public zrCrashReportPlatform {
public:
    explicit EndlessReportPlatform(uint64_t depth) : depth(depth) {}
    uint64_t depth;
    uint64_t steps = 0;
    void writeDump(const std::string&, const zrCrashTarget&) override {}
    bool readClientMemory(const zrCrashTarget&, uint64_t, void* buffer, std::size_t bytes) override {
        // All zeros also makes the context's address 0. The read there succeeds as well, and the
        // report goes on to the walk.
        std::memset(buffer, 0, bytes);
        return true;
    }
    std::size_t threadContextBytes() override { return 16; }
    std::unique_ptr<zrStackWalkPlatform> openStackWalk(const zrCrashTarget&, std::vector<uint8_t>&) override {
        return std::make_unique<EndlessWalk>(depth, &steps);
    }
};

TEST(CrashReport, DeepStackIsCutAfterItsFrameLimit) {
    struct Case {
        uint64_t depth;      // frames with a caller, then the outermost one
        std::size_t frames;
        bool cut;
        uint64_t mostSteps;  // the walk looks one frame beyond the limit, no further
    };
    // With a limit of 1024, depth 1025 is the deepest stack that is not cut: its frame 1025 has no
    // caller and only ends the walk. At depth 1026 that frame has a caller, so the stack goes on
    // and is cut. Both take 1025 steps to tell.
    const Case cases[] = {{1'000'000, kMaxCrashFrames, true, kMaxCrashFrames + 1},
                          {kMaxCrashFrames + 1, kMaxCrashFrames, false, kMaxCrashFrames + 1},
                          {kMaxCrashFrames + 2, kMaxCrashFrames, true, kMaxCrashFrames + 1},
                          {40, 39, false, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        EndlessReportPlatform platform(c.depth);
        DiagnosticCapture diagnostics;
        const zrCrashTrace trace = runCrashReport(targetAt(0x5000), platform, "crash.dmp");
        EXPECT_EQ(trace.frames.size(), c.frames);
        EXPECT_EQ(trace.cut, c.cut);
        // Guards against walking a million frames to the end and dropping the surplus afterwards.
        EXPECT_LE(platform.steps, c.mostSteps);
        const std::string text = crashReportText("P", "S", trace.frames, trace.cut);
        // Checks both directions: the closing line must be there after a cut and missing
        // otherwise, even with exactly 1024 frames.
        EXPECT_EQ(text.ends_with("\nThe stack was cut after 1024 frames."), c.cut);
    }
}

TEST(CrashReport, LookupFailuresBeyondTheLimitAreCounted) {
    EndlessReportPlatform platform(1'000'000);
    DiagnosticCapture diagnostics;
    runCrashReport(targetAt(0x5000), platform, "crash.dmp");
    // Two messages for each of 1024 frames: the first 100 are written.
    EXPECT_EQ(countOf(diagnostics.text(), "Failed to get symbol for level "), 50u);
    EXPECT_EQ(countOf(diagnostics.text(), "failed to get module info: "), 50u);
    // 2 * 1024 messages less the 100 written leave 1948.
    EXPECT_TRUE(diagnostics.text().ends_with("\n1948 more lookup failures were not written\n")) << diagnostics.text();
    // The 100 written messages are 50 pairs, for levels 0 to 49, so level 49 is the last one
    // named.
    EXPECT_EQ(countOf(diagnostics.text(), "Failed to get symbol for level 49: "), 1u);
}

TEST(CrashReport, DumpPathIsInTheLogDirectory) { EXPECT_TRUE(crashDumpPath().ends_with("Log/crash.dmp") ||
                                                             crashDumpPath().ends_with("Log\\crash.dmp")); }

}  // namespace
