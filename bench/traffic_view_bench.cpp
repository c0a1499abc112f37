// What the traffic view costs on a log of a 1 GB GateKeeper capture's size
// (13 million messages): painting a screen of rows anywhere in it, moving to
// its end, finding rows among many expanded messages, expanding a message
// while many others are expanded, and expanding all below a message of a
// million nodes. The view is shown on the offscreen platform (or the display
// of QT_QPA_PLATFORM=xcb); part of bench_netlog, whose main sets up the application.
//   bench_netlog --benchmark_filter=View

#include "window/traffic_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr uint64_t kMessages = 13'000'000;
// The one big message: a million nodes, a thousand groups of 999 fields.
constexpr uint64_t kBigMessage = 1'000;
constexpr int kGroups = 1'000;
constexpr int kFieldsPerGroup = 999;

// Top lines made from the message's number, as a store of records would make
// them; small trees of six nodes but for the big message, built once.
class SyntheticSource : public TrafficSource {
public:
    uint64_t messageCount() const override { return kMessages; }

    TopLine topLine(uint64_t message) const override {
        TopLine top;
        top.text = QStringLiteral("%1.%2 --> Cli2GateKeeper_PingRequest")
                       .arg(message / 1000, 5, 10, QLatin1Char('0'))
                       .arg(message % 1000, 3, 10, QLatin1Char('0'));
        top.hasForeground = true;
        top.foreground = kGateKeeperColour;
        top.hasChildren = true;
        return top;
    }

    std::shared_ptr<const DisplayTree> tree(uint64_t message, int) override {
        if (message == kBigMessage) {
            if (big_ == nullptr) big_ = makeBigTree();
            return big_;
        }
        auto tree = std::make_shared<DisplayTree>();
        DisplayNode* top = tree->appendTopNode(topLine(message).text);
        tree->appendChild(top, QStringLiteral("Ping Time: %1").arg(message * 3));
        tree->appendChild(top, QStringLiteral("Trans ID: %1").arg(message));
        DisplayNode* group = tree->appendChild(top, QStringLiteral("<Payload>"));
        tree->appendChild(group, QStringLiteral("Length: 4"));
        tree->appendChild(group, QStringLiteral("Bytes: 00 01 02 03"));
        return tree;
    }

private:
    static std::shared_ptr<const DisplayTree> makeBigTree() {
        auto tree = std::make_shared<DisplayTree>();
        DisplayNode* top = tree->appendTopNode(QStringLiteral("01000.000 --> Cli2Game_PropagateBuffer"));
        for (int group = 0; group < kGroups; ++group) {
            DisplayNode* node = tree->appendChild(top, QStringLiteral("Group %1").arg(group));
            for (int field = 0; field < kFieldsPerGroup; ++field)
                tree->appendChild(node, QStringLiteral("Field %1").arg(field));
        }
        return tree;
    }

    std::shared_ptr<const DisplayTree> big_;
};

struct ShownView {
    ShownView() {
        view.setSource(&source);
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
    }
    SyntheticSource source;
    TrafficView view;
};

void BM_ViewPaintAnywhere(benchmark::State& state) {
    ShownView shown;
    std::mt19937_64 random(7);
    for (auto _ : state) {
        shown.view.verticalScrollBar()->setValue(int(random() % kMessages));
        shown.view.viewport()->repaint();
    }
    state.counters["rows_per_screen"] = shown.view.rowsPerPage();
}
BENCHMARK(BM_ViewPaintAnywhere)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ViewEndKey(benchmark::State& state) {
    ShownView shown;
    for (auto _ : state) {
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QApplication::sendEvent(&shown.view, &home);
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(&shown.view, &end);
        shown.view.viewport()->repaint();
    }
}
BENCHMARK(BM_ViewEndKey)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every state.range(0)-th message expanded, spread over the whole log.
void expandEvery(TrafficView& view, uint64_t step) {
    for (uint64_t message = 0; message < kMessages; message += step) view.setExpanded({message, 0}, true);
}

void BM_ViewRowLookupAmongExpanded(benchmark::State& state) {
    ShownView shown;
    const auto expanded = uint64_t(state.range(0));
    expandEvery(shown.view, kMessages / expanded);
    std::mt19937_64 random(7);
    const uint64_t rows = shown.view.rowCount();
    for (auto _ : state) benchmark::DoNotOptimize(shown.view.nodeAtRow(random() % rows));
}
BENCHMARK(BM_ViewRowLookupAmongExpanded)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kNanosecond);

// The first message toggled: every expanded message after it moves.
void BM_ViewExpandAmongExpanded(benchmark::State& state) {
    ShownView shown;
    const auto expanded = uint64_t(state.range(0));
    expandEvery(shown.view, kMessages / expanded);
    bool expand = false;
    for (auto _ : state) {
        shown.view.setExpanded({0, 0}, expand);
        expand = !expand;
    }
}
BENCHMARK(BM_ViewExpandAmongExpanded)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_ViewExpandAllBelowMillionNodes(benchmark::State& state) {
    ShownView shown;
    shown.source.tree(kBigMessage, 0);
    for (auto _ : state) {
        shown.view.expandAllBelow({kBigMessage, 0});
        shown.view.scrollToNode({kBigMessage, 500'000}, TrafficView::Placement::Centre);
        shown.view.viewport()->repaint();
        state.PauseTiming();
        shown.view.collapseAll();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(kMessages + kGroups * (kFieldsPerGroup + 1));
}
BENCHMARK(BM_ViewExpandAllBelowMillionNodes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A node of the big message expanded and collapsed while the message shows
// all its million lines.
void BM_ViewToggleInMillionNodes(benchmark::State& state) {
    ShownView shown;
    shown.view.expandAllBelow({kBigMessage, 0});
    bool expand = false;
    for (auto _ : state) {
        shown.view.setExpanded({kBigMessage, 1}, expand);
        expand = !expand;
    }
}
BENCHMARK(BM_ViewToggleInMillionNodes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
