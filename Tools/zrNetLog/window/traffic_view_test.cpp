#include "window/traffic_view.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// Pre-order indices of the nodes of a usual message (see addUsualMessage).
constexpr uint32_t kFieldA = 1, kGroupB = 2, kInner1 = 3, kInner2 = 4, kDeep = 5, kFieldC = 6;

// Messages made up from their number when asked for, so that a source of
// millions of them keeps nothing per message: a top line in the colour of one
// of the three protocols, and below it (but for every fourth message)
//   Field A / Group B { Inner 1, Inner 2 { Deep } } / Field C (fixed pitch).
// Every seventh message is marked bad, bold and red. Messages can be given
// trees of their own, and made slow: their tree is then "decoded" until the
// test finishes it.
class FakeSource : public TrafficSource {
public:
    explicit FakeSource(uint64_t count) : count_(count) {}

    uint64_t messageCount() const override { return count_; }

    TopLine topLine(uint64_t message) const override {
        ++topLineCalls;
        const std::unique_ptr<DisplayTree> tree = makeTree(message);
        const DisplayNode& top = *tree->firstTop();
        return {top.text(), top.hasForeground(), top.foreground(), top.isBold(), top.isFixedPitch(),
                top.firstChild() != nullptr};
    }

    std::shared_ptr<const DisplayTree> tree(uint64_t message, int waitMs) override {
        ++treeCalls;
        lastWaitMs = waitMs;
        if (slow_.count(message) != 0 && finished_.count(message) == 0) return nullptr;
        auto tree = std::make_shared<DisplayTree>();
        fill(*tree, message);
        return tree;
    }

    void append(uint64_t count) {
        count_ += count;
        emit messagesAppended();
    }
    void clear() {
        count_ = 0;
        emit messagesCleared();
    }
    void setTree(uint64_t message, std::function<void(DisplayTree&)> build) { custom_[message] = std::move(build); }
    void makeSlow(uint64_t message) { slow_.insert(message); }
    void finishDecoding(uint64_t message) {
        finished_.insert(message);
        emit treeReady(message);
    }

    std::unique_ptr<DisplayTree> makeTree(uint64_t message) const {
        auto tree = std::make_unique<DisplayTree>();
        fill(*tree, message);
        return tree;
    }

    mutable int topLineCalls = 0;
    int treeCalls = 0;
    int lastWaitMs = -1;

private:
    void fill(DisplayTree& tree, uint64_t message) const {
        if (const auto custom = custom_.find(message); custom != custom_.end()) {
            custom->second(tree);
            return;
        }
        static constexpr NodeColour kColours[] = {kGateKeeperColour, kAuthColour, kGameColour};
        DisplayNode* top = tree.appendTopNode(
            QStringLiteral("%1.%2 --> Message_%3")
                .arg(message / 1000, 5, 10, QLatin1Char('0'))
                .arg(message % 1000, 3, 10, QLatin1Char('0'))
                .arg(message));
        top->setForeground(kColours[message % 3]);
        if (message % 7 == 5) markMessageBad(top);
        if (message % 4 == 3) return;
        tree.appendChild(top, QStringLiteral("Field A: %1").arg(message));
        DisplayNode* group = tree.appendChild(top, QStringLiteral("Group B"));
        tree.appendChild(group, QStringLiteral("Inner 1"));
        DisplayNode* inner = tree.appendChild(group, QStringLiteral("Inner 2"));
        tree.appendChild(inner, QStringLiteral("Deep"));
        tree.appendChild(top, QStringLiteral("Field C: 00 01 02"))->setFixedPitch();
    }

    uint64_t count_;
    std::map<uint64_t, std::function<void(DisplayTree&)>> custom_;
    std::set<uint64_t> slow_;
    std::set<uint64_t> finished_;
};

struct Row {
    NodeRef node;
    QString text;
    friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.node.message << "/" << row.node.node << " " << row.text.toStdString();
}

// The rows a tree view shows for the source with the given nodes expanded,
// walked plainly: every message, and the children of every expanded node.
std::vector<Row> expectedRows(const FakeSource& source, const std::set<std::pair<uint64_t, uint32_t>>& expanded) {
    std::vector<Row> rows;
    for (uint64_t message = 0; message < source.messageCount(); ++message) {
        const std::unique_ptr<DisplayTree> tree = source.makeTree(message);
        uint32_t index = 0;
        const std::function<void(const DisplayNode&, bool)> walk = [&](const DisplayNode& node, bool shown) {
            const uint32_t own = index++;
            if (shown) rows.push_back({{message, own}, node.text()});
            const bool open = shown && expanded.count({message, own}) != 0;
            for (const DisplayNode* child = node.firstChild(); child != nullptr; child = child->nextSibling())
                walk(*child, open);
        };
        walk(*tree->firstTop(), true);
    }
    return rows;
}

std::vector<Row> shownRows(const TrafficView& view) {
    std::vector<Row> rows;
    for (uint64_t row = 0; row < view.rowCount(); ++row) {
        const std::optional<NodeRef> node = view.nodeAtRow(row);
        rows.push_back({node.value_or(NodeRef{~0ull, ~0u}), view.rowText(row)});
    }
    return rows;
}

void pressKey(QWidget& widget, Qt::Key key) { QTest::keyClick(&widget, key); }

// A view of the source, shown at a size of a fixed number of rows.
class TrafficViewTest : public ::testing::Test {
protected:
    explicit TrafficViewTest(uint64_t messages = 12) : source(messages) {
        view.setSource(&source);
        view.resize(400, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    uint64_t rowOf(NodeRef node) const {
        for (uint64_t row = 0; row < view.rowCount(); ++row)
            if (view.nodeAtRow(row) == node) return row;
        ADD_FAILURE() << "node " << node.message << "/" << node.node << " not shown";
        return 0;
    }
    QPoint textPoint(uint64_t row, int depth) const {
        return {(depth + 1) * view.indentation() + 10, view.rowRect(row).center().y()};
    }
    QPoint indicatorPoint(uint64_t row, int depth) const {
        return {depth * view.indentation() + view.indentation() / 2, view.rowRect(row).center().y()};
    }
    QImage shot() { return view.viewport()->grab().toImage(); }

    FakeSource source;
    TrafficView view;
};

TEST_F(TrafficViewTest, ShowsOneRowPerMessageAtStart) {
    EXPECT_EQ(view.rowCount(), 12u);
    EXPECT_EQ(shownRows(view), expectedRows(source, {}));
    EXPECT_FALSE(view.currentNode());
    EXPECT_EQ(view.firstVisibleRow(), 0u);
    // The top lines come without decoding a message.
    EXPECT_EQ(source.treeCalls, 0);
}

// Each step expands or collapses a node; the rows must then be those of a
// tree view with the same nodes expanded.
TEST_F(TrafficViewTest, RowsFollowTheExpandedMessagesAndNodes) {
    struct Step {
        NodeRef node;
        bool expand;
        bool hasChildren = true;
    };
    const Step steps[] = {
        {{1, 0}, true},          // a message
        {{5, 0}, true},          // a second one further down
        {{5, kGroupB}, true},    // nested
        {{5, kInner2}, true},    // deeper
        {{0, 0}, true},          // before the others
        {{8, kGroupB}, true},    // a node of a collapsed message: kept, not shown
        {{8, 0}, true},          // now shown with its node expanded
        {{5, 0}, false},         // collapsed with its nodes expanded ...
        {{5, 0}, true},          // ... which show again
        {{5, kGroupB}, false},   // hides Inner 2's child too
        {{3, 0}, true, false},   // a message without children stays one row
        {{10, 0}, true},
        {{11, 0}, true, false},  // the last one, without children
        {{1, 0}, false},
    };
    std::set<std::pair<uint64_t, uint32_t>> expanded;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.node.message << "/" << step.node.node << " " << step.expand);
        view.setExpanded(step.node, step.expand);
        const bool expands = step.expand && step.hasChildren;
        if (expands)
            expanded.insert({step.node.message, step.node.node});
        else
            expanded.erase({step.node.message, step.node.node});
        EXPECT_EQ(shownRows(view), expectedRows(source, expanded));
        EXPECT_EQ(view.isExpanded(step.node), expands);
    }
}

TEST_F(TrafficViewTest, KeysExpandAndCollapseTheCurrentLine) {
    view.setFocus();
    view.setCurrentNode({2, 0});
    pressKey(view, Qt::Key_Plus);
    EXPECT_TRUE(view.isExpanded({2, 0}));
    EXPECT_EQ(view.rowCount(), 15u);
    pressKey(view, Qt::Key_Minus);
    EXPECT_FALSE(view.isExpanded({2, 0}));
    EXPECT_EQ(view.rowCount(), 12u);

    pressKey(view, Qt::Key_Right);  // expands
    EXPECT_TRUE(view.isExpanded({2, 0}));
    EXPECT_EQ(view.currentNode(), (NodeRef{2, 0}));
    pressKey(view, Qt::Key_Left);  // collapses
    EXPECT_FALSE(view.isExpanded({2, 0}));
    EXPECT_EQ(view.currentNode(), (NodeRef{2, 0}));

    pressKey(view, Qt::Key_Asterisk);
    for (const uint32_t node : {0u, kGroupB, kInner2}) EXPECT_TRUE(view.isExpanded({2, node})) << node;
    EXPECT_EQ(view.rowCount(), 12u + 6);
    EXPECT_EQ(view.rowText(rowOf({2, kDeep})), QStringLiteral("Deep"));
}

TEST_F(TrafficViewTest, ClickOnTheIndicatorTogglesAndDoubleClickOnTheLine) {
    QSignalSpy currentChanges(&view, &TrafficView::currentNodeChanged);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, indicatorPoint(1, 0));
    EXPECT_TRUE(view.isExpanded({1, 0}));
    EXPECT_EQ(view.rowText(2), QStringLiteral("Field A: 1"));
    // The indicator toggles without making its line current.
    EXPECT_FALSE(view.currentNode());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, indicatorPoint(rowOf({1, kGroupB}), 1));
    EXPECT_TRUE(view.isExpanded({1, kGroupB}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, indicatorPoint(1, 0));
    EXPECT_FALSE(view.isExpanded({1, 0}));
    EXPECT_EQ(view.rowCount(), 12u);

    // A click on the text makes the line current; a double click toggles it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, textPoint(4, 0));
    EXPECT_EQ(view.currentNode(), (NodeRef{4, 0}));
    EXPECT_EQ(currentChanges.count(), 1);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, textPoint(4, 0));
    EXPECT_TRUE(view.isExpanded({4, 0}));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, textPoint(4, 0));
    EXPECT_FALSE(view.isExpanded({4, 0}));
    // A line without children has nothing to toggle.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, textPoint(3, 0));
    EXPECT_FALSE(view.isExpanded({3, 0}));
    EXPECT_EQ(view.rowCount(), 12u);
}

TEST_F(TrafficViewTest, RightClickMakesTheLineCurrentBeforeTheMenu) {
    view.setExpanded({0, 0}, true);
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, textPoint(rowOf({0, kGroupB}), 1));
    EXPECT_EQ(view.currentNode(), (NodeRef{0, kGroupB}));
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, textPoint(rowOf({0, kGroupB}), 1));
}

// Each key press moves the current line from where the previous one left it.
TEST_F(TrafficViewTest, KeysMoveTheCurrentLine) {
    view.resize(400, view.rowHeight() * 8 + 2 * view.frameWidth());
    view.setExpanded({0, 0}, true);
    view.setExpanded({0, kGroupB}, true);
    view.setExpanded({1, 0}, true);
    view.setFocus();
    ASSERT_EQ(view.rowsPerPage(), 8);
    // Rows: 0 m0, 1 A, 2 B, 3 Inner 1, 4 Inner 2, 5 C, 6 m1, 7 A, 8 B, 9 C, 10 m2, ... 19 m11
    struct Move {
        Qt::Key key;
        NodeRef current;
    };
    const Move moves[] = {
        {Qt::Key_Down, {0, 0}},          // from no current line: the first
        {Qt::Key_Down, {0, kFieldA}},
        {Qt::Key_Up, {0, 0}},
        {Qt::Key_Up, {0, 0}},            // stays at the top
        {Qt::Key_End, {11, 0}},
        {Qt::Key_Down, {11, 0}},         // stays at the end
        {Qt::Key_Home, {0, 0}},
        {Qt::Key_PageDown, {1, kGroupB}},     // row 8
        {Qt::Key_Up, {1, kFieldA}},
        {Qt::Key_Up, {1, 0}},
        {Qt::Key_Up, {0, kFieldC}},      // across the message boundary
        {Qt::Key_Up, {0, kInner2}},
        {Qt::Key_Left, {0, kGroupB}},    // to the parent
        {Qt::Key_Left, {0, kGroupB}},    // collapses it
        {Qt::Key_Right, {0, kGroupB}},   // expands it
        {Qt::Key_Right, {0, kInner1}},   // to the first child
        {Qt::Key_Left, {0, kGroupB}},
        {Qt::Key_Left, {0, kGroupB}},    // collapses it again
        {Qt::Key_Left, {0, 0}},
        // Rows now: 0 m0, 1 A, 2 B, 3 C, 4 m1, 5 A, 6 B, 7 C, 8 m2, ... 17 m11
        {Qt::Key_PageDown, {2, 0}},
        {Qt::Key_PageDown, {10, 0}},
        {Qt::Key_PageDown, {11, 0}},
        {Qt::Key_PageUp, {3, 0}},        // row 9
        {Qt::Key_PageUp, {0, kFieldA}},  // row 1
        {Qt::Key_PageUp, {0, 0}},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(QTest::toString(move.key));
        pressKey(view, move.key);
        EXPECT_EQ(view.currentNode(), move.current);
        // The current line is scrolled into view.
        const uint64_t row = rowOf(move.current);
        EXPECT_GE(row, view.firstVisibleRow());
        EXPECT_LT(row, view.firstVisibleRow() + 8);
    }
    EXPECT_FALSE(view.isExpanded({0, kGroupB}));
    EXPECT_TRUE(view.isExpanded({1, 0}));
}

TEST_F(TrafficViewTest, KeysFromAHiddenCurrentLineStartAtItsShownAncestor) {
    view.setExpanded({0, 0}, true);
    view.setExpanded({0, kGroupB}, true);
    view.setCurrentNode({0, kInner2});
    view.setExpanded({0, kGroupB}, false);
    // Hidden, it stays current, as in a tree view.
    EXPECT_EQ(view.currentNode(), (NodeRef{0, kInner2}));
    view.setFocus();
    pressKey(view, Qt::Key_Down);
    EXPECT_EQ(view.currentNode(), (NodeRef{0, kFieldC}));
}

TEST_F(TrafficViewTest, WheelScrollsLinesPerNotch) {
    const QPoint at = view.viewport()->rect().center();
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    view.setExpanded({0, 0}, true);
    view.resize(400, view.rowHeight() * 5 + 2 * view.frameWidth());
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(view.firstVisibleRow(), uint64_t(QApplication::wheelScrollLines()));
}

TEST_F(TrafficViewTest, ExpandAncestorsAndScrollToCentrePutTheNodeInTheMiddle) {
    FakeSource many(1000);
    view.setSource(&many);
    const NodeRef match{600, kDeep};
    view.setCurrentNode(match);
    view.expandAncestors(match);
    view.scrollToNode(match, TrafficView::Placement::Centre);
    EXPECT_TRUE(view.isExpanded({600, 0}));
    EXPECT_TRUE(view.isExpanded({600, kGroupB}));
    EXPECT_TRUE(view.isExpanded({600, kInner2}));
    // The node itself keeps its state.
    EXPECT_FALSE(view.isExpanded(match));
    const uint64_t row = rowOf(match);
    EXPECT_EQ(row, 600u + 5);
    EXPECT_EQ(row - view.firstVisibleRow(), uint64_t(view.rowsPerPage() / 2));

    // Scrolling to a shown node that is in view leaves the view where it is;
    // one out of view is brought to its edge.
    const uint64_t first = view.firstVisibleRow();
    view.scrollToNode({600, 0}, TrafficView::Placement::EnsureVisible);
    EXPECT_EQ(view.firstVisibleRow(), first);
    view.scrollToNode({900, 0}, TrafficView::Placement::EnsureVisible);
    EXPECT_EQ(view.firstVisibleRow() + view.rowsPerPage() - 1, rowOf({900, 0}));
    view.scrollToNode({10, kFieldA}, TrafficView::Placement::EnsureVisible);
    EXPECT_EQ(view.firstVisibleRow(), 11u);
}

TEST_F(TrafficViewTest, ExpandAllBelowAndCollapseAll) {
    view.expandAllBelow({4, kGroupB});
    // Below a collapsed message: kept for when it is expanded.
    EXPECT_EQ(view.rowCount(), 12u);
    view.setExpanded({4, 0}, true);
    std::set<std::pair<uint64_t, uint32_t>> expanded = {{4, 0}, {4, kGroupB}, {4, kInner2}};
    EXPECT_EQ(shownRows(view), expectedRows(source, expanded));

    view.expandAllBelow({6, 0});
    expanded.insert({{6, 0}, {6, kGroupB}, {6, kInner2}});
    EXPECT_EQ(shownRows(view), expectedRows(source, expanded));
    view.setCurrentNode({6, kDeep});

    view.collapseAll();
    EXPECT_EQ(shownRows(view), expectedRows(source, {}));
    for (const auto& [message, node] : expanded) EXPECT_FALSE(view.isExpanded({message, node}));
    view.setExpanded({4, 0}, true);
    EXPECT_EQ(view.rowCount(), 15u);
    EXPECT_EQ(view.currentNode(), (NodeRef{6, kDeep}));
}

TEST_F(TrafficViewTest, SlowTreeShowsAPlaceholderUntilReady) {
    source.makeSlow(2);
    view.setExpanded({2, 0}, true);
    // The source was asked with a short wait, and the view went on.
    EXPECT_GT(source.lastWaitMs, 0);
    EXPECT_LE(source.lastWaitMs, 100);
    EXPECT_EQ(view.rowCount(), 13u);
    EXPECT_EQ(view.rowText(3), QStringLiteral("Decoding\u2026"));
    EXPECT_FALSE(view.nodeAtRow(3));
    EXPECT_EQ(view.nodeAtRow(4), (NodeRef{3, 0}));
    EXPECT_TRUE(view.isWaitingForTrees());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::BusyCursor);

    // Meanwhile the view goes on: other messages open, the current line moves
    // over the placeholder.
    view.setExpanded({5, 0}, true);
    EXPECT_EQ(view.rowText(rowOf({5, kFieldA})), QStringLiteral("Field A: 5"));
    view.setFocus();
    view.setCurrentNode({2, 0});
    pressKey(view, Qt::Key_Down);
    EXPECT_EQ(view.currentNode(), (NodeRef{3, 0}));
    pressKey(view, Qt::Key_Up);
    EXPECT_EQ(view.currentNode(), (NodeRef{2, 0}));
    pressKey(view, Qt::Key_Right);  // nothing to go to yet
    EXPECT_EQ(view.currentNode(), (NodeRef{2, 0}));
    shot();  // paints the placeholder

    source.finishDecoding(2);
    EXPECT_FALSE(view.isWaitingForTrees());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(shownRows(view), expectedRows(source, {{2, 0}, {5, 0}}));
}

TEST_F(TrafficViewTest, SlowTreeOpeningAboveTheViewLeavesTheViewWhereItIs) {
    view.resize(400, view.rowHeight() * 5 + 2 * view.frameWidth());
    source.makeSlow(1);
    view.setExpanded({1, 0}, true);
    view.verticalScrollBar()->setValue(6);
    ASSERT_EQ(view.nodeAtRow(6), (NodeRef{5, 0}));
    source.finishDecoding(1);
    EXPECT_EQ(view.rowCount(), 15u);
    EXPECT_EQ(view.nodeAtRow(view.firstVisibleRow()), (NodeRef{5, 0}));
}

TEST_F(TrafficViewTest, SlowTreeFinishesWhatASearchAskedFor) {
    FakeSource many(1000);
    view.setSource(&many);
    const NodeRef match{700, kInner2};
    many.makeSlow(700);
    view.setCurrentNode(match);
    view.expandAncestors(match);
    view.scrollToNode(match, TrafficView::Placement::Centre);
    EXPECT_EQ(view.currentNode(), match);
    EXPECT_EQ(view.rowText(701), QStringLiteral("Decoding\u2026"));
    // Finishing another message's decoding changes nothing here.
    many.finishDecoding(10);
    EXPECT_TRUE(view.isWaitingForTrees());
    view.scrollToBottom();

    many.finishDecoding(700);
    EXPECT_FALSE(view.isWaitingForTrees());
    EXPECT_TRUE(view.isExpanded({700, kGroupB}));
    EXPECT_FALSE(view.isExpanded(match));
    EXPECT_EQ(rowOf(match), 700u + 4);
    EXPECT_EQ(rowOf(match) - view.firstVisibleRow(), uint64_t(view.rowsPerPage() / 2));
    EXPECT_EQ(view.currentNode(), match);
}

TEST_F(TrafficViewTest, CollapsingAWaitingMessageDropsWhatWaited) {
    source.makeSlow(1);
    source.makeSlow(6);
    view.setExpanded({1, 0}, true);
    view.expandAllBelow({6, 0});
    view.setExpanded({1, 0}, false);
    EXPECT_EQ(view.rowCount(), 13u);
    EXPECT_TRUE(view.isWaitingForTrees());
    view.collapseAll();
    EXPECT_FALSE(view.isWaitingForTrees());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    source.finishDecoding(1);
    source.finishDecoding(6);
    EXPECT_EQ(shownRows(view), expectedRows(source, {}));
}

TEST_F(TrafficViewTest, ClearResetsEverything) {
    source.makeSlow(9);
    view.setExpanded({2, 0}, true);
    view.setExpanded({9, 0}, true);
    view.setCurrentNode({2, kFieldA});
    view.scrollToBottom();
    QSignalSpy currentChanges(&view, &TrafficView::currentNodeChanged);
    source.clear();
    EXPECT_EQ(view.rowCount(), 0u);
    EXPECT_FALSE(view.currentNode());
    EXPECT_EQ(currentChanges.count(), 1);
    EXPECT_FALSE(view.isWaitingForTrees());
    EXPECT_EQ(view.firstVisibleRow(), 0u);
    shot();

    source.append(12);
    EXPECT_EQ(shownRows(view), expectedRows(source, {}));
    // The decoding asked for before the clear is of no concern any more.
    source.finishDecoding(9);
    EXPECT_EQ(view.rowCount(), 12u);
}

TEST_F(TrafficViewTest, ASourceGoneLeavesAnEmptyView) {
    {
        FakeSource passing(5);
        view.setSource(&passing);
        view.setExpanded({1, 0}, true);
        view.setCurrentNode({1, kFieldA});
    }
    EXPECT_EQ(view.source(), nullptr);
    EXPECT_EQ(view.rowCount(), 0u);
    EXPECT_FALSE(view.currentNode());
    shot();
}

TEST_F(TrafficViewTest, AppendedMessagesKeepTheViewWhereItIsUntilScrolledToTheBottom) {
    view.resize(400, view.rowHeight() * 5 + 2 * view.frameWidth());
    view.setExpanded({3 - 1, 0}, true);
    view.setCurrentNode({2, kFieldA});
    view.scrollToBottom();
    ASSERT_TRUE(view.isAtBottom());
    const uint64_t first = view.firstVisibleRow();
    EXPECT_EQ(first, 15u - 5);

    source.append(100);
    EXPECT_EQ(view.rowCount(), 115u);
    EXPECT_EQ(view.firstVisibleRow(), first);
    EXPECT_FALSE(view.isAtBottom());
    EXPECT_EQ(view.currentNode(), (NodeRef{2, kFieldA}));
    EXPECT_TRUE(view.isExpanded({2, 0}));
    view.scrollToBottom();
    EXPECT_TRUE(view.isAtBottom());
    EXPECT_EQ(view.firstVisibleRow(), 115u - 5);
    EXPECT_EQ(view.rowText(114), source.topLine(111).text);
}

// No cost per message: a source of a 1 GB GateKeeper log's count is shown,
// scrolled and painted at once, and expanding one message in the middle moves
// only the rows below it.
TEST_F(TrafficViewTest, ThirteenMillionMessages) {
    constexpr uint64_t kMessages = 13'000'000;
    FakeSource huge(kMessages);
    view.setSource(&huge);
    EXPECT_EQ(view.rowCount(), kMessages);
    view.setFocus();
    pressKey(view, Qt::Key_End);
    EXPECT_EQ(view.currentNode(), (NodeRef{kMessages - 1, 0}));
    EXPECT_TRUE(view.isAtBottom());
    EXPECT_EQ(view.firstVisibleRow(), kMessages - view.rowsPerPage());

    huge.topLineCalls = 0;
    shot();
    // Painting asks for the rows on screen only.
    EXPECT_LE(huge.topLineCalls, 2 * (view.rowsPerPage() + 1));

    constexpr uint64_t kMiddle = 6'500'000;
    view.setExpanded({kMiddle, 0}, true);
    view.setExpanded({kMiddle, kGroupB}, true);
    EXPECT_EQ(view.rowCount(), kMessages + 5);
    EXPECT_EQ(view.nodeAtRow(kMiddle), (NodeRef{kMiddle, 0}));
    EXPECT_EQ(view.nodeAtRow(kMiddle + 3), (NodeRef{kMiddle, kInner1}));
    EXPECT_EQ(view.nodeAtRow(kMiddle + 6), (NodeRef{kMessages / 2 + 1, 0}));
    EXPECT_EQ(view.nodeAtRow(kMessages + 4), (NodeRef{kMessages - 1, 0}));
    EXPECT_EQ(view.rowText(kMiddle + 5), QStringLiteral("Field C: 00 01 02"));
    EXPECT_EQ(huge.treeCalls, 1);

    view.scrollToNode({kMiddle, kInner1}, TrafficView::Placement::Centre);
    EXPECT_EQ(view.firstVisibleRow(), kMiddle + 3 - view.rowsPerPage() / 2);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 1000);
    EXPECT_EQ(view.firstVisibleRow(), kMiddle + 3 - view.rowsPerPage() / 2 + 1000);
    pressKey(view, Qt::Key_Home);
    EXPECT_EQ(view.firstVisibleRow(), 0u);
    shot();
}

// A hostile message nests its nodes deeper than a call stack could follow.
TEST_F(TrafficViewTest, DeeplyNestedMessage) {
    constexpr uint32_t kDepth = 200'000;
    source.setTree(0, [](DisplayTree& tree) {
        DisplayNode* node = tree.appendTopNode(QStringLiteral("00000.000 --> Nested"));
        for (uint32_t depth = 1; depth <= kDepth; ++depth)
            node = tree.appendChild(node, QStringLiteral("Level %1").arg(depth));
    });
    view.expandAllBelow({0, 0});
    EXPECT_EQ(view.rowCount(), 12u + kDepth);
    EXPECT_EQ(view.rowText(kDepth), QStringLiteral("Level %1").arg(kDepth));
    view.setFocus();
    view.setCurrentNode({0, kDepth});
    pressKey(view, Qt::Key_Left);
    EXPECT_EQ(view.currentNode(), (NodeRef{0, kDepth - 1}));
    view.scrollToNode({0, kDepth}, TrafficView::Placement::Centre);
    shot();
    view.collapseAll();
    view.scrollToNode({0, kDepth / 2}, TrafficView::Placement::EnsureVisible);
    EXPECT_EQ(view.nodeAtRow(kDepth / 2), (NodeRef{0, kDepth / 2}));
    EXPECT_FALSE(view.isExpanded({0, kDepth / 2}));
}

// Pixels of the row that are of the colour's ink: within a few steps of it,
// or for a grey (the text colour), any dark grey, since fonts smooth thin
// strokes into greys (Windows' fallback fonts under Wine leave few pixels of
// the very colour).
int pixelsLike(const QImage& image, const QRect& area, QColor colour) {
    const auto isGrey = [](QColor c) { return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) <= 24; };
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const bool like = isGrey(colour) ? isGrey(pixel) && std::abs(pixel.value() - colour.value()) <= 160
                                             : std::abs(pixel.red() - colour.red()) <= 24 &&
                                                   std::abs(pixel.green() - colour.green()) <= 24 &&
                                                   std::abs(pixel.blue() - colour.blue()) <= 24;
            if (like) ++count;
        }
    return count;
}

// The rightmost column in the area with a pixel other than the background.
int inkRight(const QImage& image, const QRect& area, QColor background) {
    int right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background) right = std::max(right, x);
    return right;
}

TEST_F(TrafficViewTest, LinesPaintInTheirColours) {
    view.setExpanded({5, 0}, true);  // bad: red, with black lines below
    const QImage image = shot();
    const QColor text = view.palette().color(QPalette::Text);
    struct Line {
        uint64_t row;
        QColor colour;
    };
    const Line lines[] = {{0, QColor(QRgb(kGateKeeperColour))}, {1, QColor(QRgb(kAuthColour))},
                          {2, QColor(QRgb(kGameColour))},       {5, QColor(QRgb(kErrorColour))},
                          {6, text},                            {7, text}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.row);
        QRect area = view.rowRect(line.row);
        area.setLeft(view.indentation());
        EXPECT_GT(pixelsLike(image, area, line.colour), 10);
        for (const Line& other : lines)
            if (other.colour != line.colour) EXPECT_EQ(pixelsLike(image, area, other.colour), 0);
    }
}

TEST_F(TrafficViewTest, BoldAndFixedPitchLinesUseTheirFonts) {
    const auto withTop = [](QString text, bool bold, bool fixedPitch) {
        return [=](DisplayTree& tree) {
            DisplayNode* top = tree.appendTopNode(text);
            if (fixedPitch) top->setFixedPitch();
            if (bold) top->setBold();
        };
    };
    const QString narrow = QStringLiteral("iiiiiiiiiiii");
    const QString wide = QStringLiteral("MMMMMMMMMMMM");
    source.setTree(0, withTop(wide, false, false));
    source.setTree(1, withTop(wide, true, false));
    source.setTree(2, withTop(narrow, false, false));
    source.setTree(3, withTop(narrow, false, true));
    source.setTree(4, withTop(wide, false, true));
    const QImage image = shot();
    const QColor base = view.viewport()->palette().color(QPalette::Base);
    const auto width = [&](uint64_t row) {
        QRect area = view.rowRect(row);
        area.setLeft(view.indentation());
        return inkRight(image, area, base) - view.indentation();
    };
    EXPECT_GT(width(1), width(0)) << "bold";
    EXPECT_GT(width(0), width(2) * 2) << "a proportional font";
    EXPECT_GT(width(3), width(4) * 8 / 10) << "fixed pitch";
}

// Compared with a tree widget's current row, with and without the focus: the
// same background across the row, branch area included where the style
// highlights it.
TEST_F(TrafficViewTest, TheCurrentLineIsHighlightedAsInATreeView) {
    view.setExpanded({0, 0}, true);
    view.setCurrentNode({0, kGroupB});

    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.resize(view.size());
    auto* top = new QTreeWidgetItem(QStringList(QStringLiteral("top")));
    tree.addTopLevelItem(top);
    for (const char* text : {"Field A", "Group B", "Field C"})
        top->addChild(new QTreeWidgetItem({QString::fromLatin1(text)}));
    tree.expandAll();
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.setCurrentItem(top->child(1));
    const int treeY = tree.visualItemRect(top->child(1)).center().y();
    const int treeRowHeight = tree.visualItemRect(top).height();

    const auto grabWith = [](QAbstractScrollArea& widget, bool focus) {
        QApplication::setActiveWindow(&widget);
        if (focus)
            widget.setFocus();
        else
            widget.clearFocus();
        return widget.viewport()->grab().toImage();
    };
    const int right = view.viewport()->width() - 10;
    for (const bool focus : {true, false}) {
        const QImage image = grabWith(view, focus);
        const QImage treeImage = grabWith(tree, focus);
        for (const int x : {2, right}) {
            SCOPED_TRACE(testing::Message() << "focus " << focus << " x " << x);
            EXPECT_EQ(image.pixelColor(x, view.rowRect(2).center().y()), treeImage.pixelColor(x, treeY));
            EXPECT_EQ(image.pixelColor(x, view.rowRect(3).center().y()),
                      treeImage.pixelColor(x, treeY + treeRowHeight));
        }
        EXPECT_NE(image.pixelColor(right, view.rowRect(2).center().y()), view.palette().color(QPalette::Base));
    }
}

TEST_F(TrafficViewTest, LongLinesAreElidedAtTheRightEdge) {
    const QString longText = QStringLiteral("Field ").repeated(60);
    source.setTree(0, [&](DisplayTree& tree) { tree.appendTopNode(longText); });
    source.setTree(1, [&](DisplayTree& tree) { tree.appendTopNode(longText.left(12)); });
    EXPECT_EQ(view.rowText(0), longText);
    const QImage image = shot();
    const QColor base = view.viewport()->palette().color(QPalette::Base);
    QRect area = view.rowRect(0);
    const int right = inkRight(image, area, base);
    // The text ends before the edge with an ellipsis, not cut at the edge.
    EXPECT_LT(right, view.viewport()->width() - 2);
    EXPECT_GT(right, view.viewport()->width() - 40);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// A blob's dump can be a node of hundreds of megabytes: its line is drawn,
// elided, as any long line is.
TEST_F(TrafficViewTest, AHugeLineIsDrawnElided) {
    const QString huge = QStringLiteral("00 ").repeated(20000000);
    source.setTree(0, [&](DisplayTree& tree) { tree.appendTopNode(huge); });
    const QImage image = shot();
    const QColor base = view.viewport()->palette().color(QPalette::Base);
    const int right = inkRight(image, view.rowRect(0), base);
    EXPECT_LT(right, view.viewport()->width() - 2);
    EXPECT_GT(right, view.viewport()->width() - 40);
}

}  // namespace
