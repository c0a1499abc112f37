#include "stackwalk/stack_walker.h"

#include "stackwalk/fake_symbol_handler.h"
#include "stackwalk/stack_entry_print.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A walk step that follows a script: each step reaches the next scripted
// frame, and fails past the script's end or where the script says so.
class ScriptedWalk : public zrStackWalkPlatform {
public:
    struct Frame {
        uint64_t programCounter;
        uint64_t returnAddress;
        bool stepFails = false;
        bool outermost = false;  // what a platform that tells the outermost frame says
    };
    struct State final : zrStackFrame {
        std::size_t next = 0;
        uint64_t programCounter = 0;
        uint64_t returnAddress = 0;
        bool outermost = false;
    };

    ScriptedWalk(std::vector<Frame> script, int* steps) : script_(std::move(script)), steps_(steps) {
        // One symbol per scripted frame, named after its address.
        for (const Frame& frame : script_) {
            symbols_.symbols.push_back({frame.programCounter, 1, "f" + std::to_string(frame.programCounter)});
            symbols_.undecorated["f" + std::to_string(frame.programCounter)] =
                "frame" + std::to_string(frame.programCounter);
        }
        symbols_.modules.push_back({0, 0x10000, "demo", "/opt/demo", {}});
    }

    std::shared_ptr<zrStackFrame> startFrame() override { return std::make_shared<State>(); }
    bool step(zrStackFrame& base) override {
        ++*steps_;
        auto& state = static_cast<State&>(base);
        if (state.next >= script_.size() || script_[state.next].stepFails) return false;
        state.programCounter = script_[state.next].programCounter;
        state.returnAddress = script_[state.next].returnAddress;
        state.outermost = script_[state.next].outermost;
        ++state.next;
        return true;
    }
    uint64_t programCounter(const zrStackFrame& frame) const override {
        return static_cast<const State&>(frame).programCounter;
    }
    uint64_t returnAddress(const zrStackFrame& frame) const override {
        return static_cast<const State&>(frame).returnAddress;
    }
    zrSymbolHandler& symbolHandler() override { return symbols_; }

private:
    std::vector<Frame> script_;

protected:
    int* steps_;
    FakeSymbolHandler symbols_;
};

// A platform that tells the outermost frame from a frame whose caller it
// cannot find, as the Linux walk does.
class OutermostTellingWalk final : public ScriptedWalk {
public:
    using ScriptedWalk::ScriptedWalk;
    bool isOutermost(const zrStackFrame& frame) const override { return static_cast<const State&>(frame).outermost; }
};

std::vector<std::string> walkSymbols(std::vector<ScriptedWalk::Frame> script, uint64_t maxDepth, int* steps) {
    zrStackWalker walker(std::make_unique<ScriptedWalk>(std::move(script), steps), maxDepth);
    std::vector<std::string> symbols;
    for (auto position = walker.begin(), end = walker.end(); position != end; ++position)
        symbols.push_back((*position).symbol);
    return symbols;
}

TEST(StackWalker, CollectsFramesUntilOneWithoutReturnAddress) {
    struct Case {
        const char* name;
        std::vector<ScriptedWalk::Frame> script;
        uint64_t maxDepth;
        std::vector<std::string> symbols;
        int steps;
    };
    const std::vector<ScriptedWalk::Frame> deep = {{10, 20}, {20, 30}, {30, 40}, {40, 50}, {50, 0}};
    const Case cases[] = {
        {"first step fails", {{10, 20, true}}, UINT64_MAX, {}, 1},
        {"first frame has no return address", {{10, 0}}, UINT64_MAX, {}, 1},
        {"third frame has no return address", {{10, 20}, {20, 30}, {30, 0}}, UINT64_MAX, {"frame10", "frame20"}, 3},
        {"a failing step ends the list", {{10, 20}, {20, 30}, {30, 40, true}}, UINT64_MAX, {"frame10", "frame20"}, 3},
        {"max depth 0 walks nothing", deep, 0, {}, 0},
        {"max depth 2 gives two frames", deep, 2, {"frame10", "frame20"}, 3},
        {"whole deep stack", deep, UINT64_MAX, {"frame10", "frame20", "frame30", "frame40"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int steps = 0;
        EXPECT_EQ(walkSymbols(c.script, c.maxDepth, &steps), c.symbols);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(StackWalker, FrameWhoseCallerCannotBeFoundIsListedLast) {
    int steps = 0;
    // The second frame's caller is unknown (no return address) and its next
    // step fails; only a frame the platform calls outermost is left out.
    zrStackWalker walker(std::make_unique<OutermostTellingWalk>(
                             std::vector<ScriptedWalk::Frame>{{10, 20}, {20, 0}, {30, 0, true}}, &steps),
                         UINT64_MAX);
    std::vector<std::string> symbols;
    auto position = walker.begin();
    for (const auto end = walker.end(); position != end; ++position) symbols.push_back((*position).symbol);
    EXPECT_EQ(symbols, (std::vector<std::string>{"frame10", "frame20"}));
    EXPECT_FALSE(position.endedAtMaxDepth());

    zrStackWalker outermost(std::make_unique<OutermostTellingWalk>(
                                std::vector<ScriptedWalk::Frame>{{10, 20}, {20, 0, false, true}}, &steps),
                            UINT64_MAX);
    EXPECT_EQ(++outermost.begin(), outermost.end());
}

TEST(StackWalker, EndAtMaxDepthWithAFrameBeyondIsACut) {
    const std::vector<ScriptedWalk::Frame> three = {{10, 20}, {20, 30}, {30, 40}, {40, 0}};
    for (const uint64_t maxDepth : {2u, 3u, 4u}) {
        SCOPED_TRACE(maxDepth);
        int steps = 0;
        zrStackWalker walker(std::make_unique<ScriptedWalk>(three, &steps), maxDepth);
        auto position = walker.begin();
        while (position != walker.end()) ++position;
        EXPECT_EQ(position.endedAtMaxDepth(), maxDepth < 3);
    }
}

TEST(StackWalker, EndIsTheMaxDepth) {
    int steps = 0;
    zrStackWalker walker(std::make_unique<ScriptedWalk>(std::vector<ScriptedWalk::Frame>{}, &steps), 7);
    EXPECT_EQ(walker.end().depth(), 7u);
    EXPECT_EQ(walker.begin(), walker.end());
}

TEST(StackWalker, CopiesOfAnIteratorShareTheFrame) {
    int steps = 0;
    zrStackWalker walker(
        std::make_unique<ScriptedWalk>(std::vector<ScriptedWalk::Frame>{{10, 20}, {20, 30}, {30, 40}, {40, 0}},
                                       &steps),
        UINT64_MAX);
    auto first = walker.begin();
    auto copy = first;
    EXPECT_EQ((*copy).symbol, "frame10");
    ++first;
    EXPECT_EQ((*first).symbol, "frame20");
    EXPECT_EQ((*copy).symbol, "frame20");  // the shared frame moved on
    EXPECT_EQ(copy.depth(), 0u);           // its own depth did not
    EXPECT_EQ(first.depth(), 1u);
    EXPECT_NE(first, copy);
}

TEST(StackWalker, EntriesCarryTheLevelsSymbols) {
    int steps = 0;
    zrStackWalker walker(
        std::make_unique<ScriptedWalk>(std::vector<ScriptedWalk::Frame>{{10, 20}, {20, 0}}, &steps), UINT64_MAX);
    const zrStackEntry entry = *walker.begin();
    EXPECT_EQ(entry, (zrStackEntry{"demo", "frame10", 0, "", 0, false}));
}

}  // namespace
