// Requests paired with their replies in the window, on the real widgets: the
// generated lines as zrNetLogDump --transactions writes them, following them
// both ways, searching and filtering them, and a live capture's reply that
// comes after its request was opened.
#include "window/zrnetlog_gui.h"

#include "testing/pairing_fixture.h"
#include "testing/window_fixture.h"
#include "testing/window_helpers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using namespace window_testing;

void pressKey(QWidget* widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

class Pairing : public Window {
protected:
    QString writeCaptureFolder() {
        writePairingCapture(workDir.filePath("capture"));
        return workDir.filePath("capture");
    }
    static void waitForLoads(zrNetLogGUI& window) {
        ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
        QCoreApplication::processEvents();
    }
    // The row of the view that shows the text, after the given row.
    static std::optional<uint64_t> rowWith(zrNetLogGUI& window, const QString& text, uint64_t from = 0) {
        for (uint64_t row = from; row < window.view()->rowCount(); ++row)
            if (window.view()->rowText(row) == text) return row;
        return std::nullopt;
    }
    static QString currentTopText(zrNetLogGUI& window) {
        return window.displayed()->topLine(window.view()->currentNode()->message).text;
    }
};

TEST_F(Pairing, TheWindowShowsWhatTheDumpsTransactionsSay) {
    const QString folder = writeCaptureFolder();
    {
        zrNetLogGUI window;
        window.openPaths({folder});
        waitForLoads(window);
        EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({"--time-order", folder}));
    }
    // One file, each direction after the other: the same pairs.
    zrNetLogGUI window;
    load(window, folder + "/GateKeeper.log", kGateKeeper);
    EXPECT_EQ(everyNodeOpened(window), dumpProgramOutput({folder + "/GateKeeper.log"}));
    // Generated lines are grey italics, below the fields.
    const auto tree = window.displayed()->tree(0, 60000);
    const DisplayNode* line = tree->firstTop()->lastChild();
    EXPECT_EQ(line->text(), "[Reply: 00000.005 <-- GateKeeper2Cli_PingReply, 4 ms]");
    EXPECT_TRUE(line->isItalic());
    EXPECT_EQ(line->foreground(), kGeneratedColour);
}

// Return, or a double click, on a generated line makes the other message
// current, both ways; a partner the filter hides is said so.
TEST_F(Pairing, GeneratedLinesLeadToTheirPartnerBothWays) {
    const QString folder = writeCaptureFolder();
    zrNetLogGUI window;
    window.resize(600, 700);
    window.show();
    window.openPaths({folder});
    waitForLoads(window);
    TrafficView& view = *window.view();
    // The AuthSrvIpAddressRequest answered twice: its second reply.
    view.expandAllBelow(NodeRef{2, 0});
    ASSERT_TRUE(processEventsUntil([&] { return !view.isWaitingForTrees(); }));
    const std::optional<uint64_t> second =
        rowWith(window, "[Reply: 00000.012 <-- GateKeeper2Cli_AuthSrvIpAddressReply, 9 ms]");
    ASSERT_TRUE(second.has_value());
    view.setCurrentNode(*view.nodeAtRow(*second));
    view.setFocus();
    pressKey(&view, Qt::Key_Return);
    EXPECT_EQ(currentTopText(window), "00000.012 <-- GateKeeper2Cli_AuthSrvIpAddressReply");
    // And back, by a double click on the reply's line.
    const uint64_t reply = view.currentNode()->message;
    view.expandAllBelow(NodeRef{reply, 0});
    ASSERT_TRUE(processEventsUntil([&] { return !view.isWaitingForTrees(); }));
    const std::optional<uint64_t> back =
        rowWith(window, "[Request: 00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest, 9 ms]");
    ASSERT_TRUE(back.has_value());
    view.scrollToNode(*view.nodeAtRow(*back));
    const QRect rect = view.rowRect(*back);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.center().x(), rect.center().y()));
    EXPECT_EQ(currentTopText(window), "00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest");
    EXPECT_EQ(view.currentNode()->node, 0u);
    // Behind a filter that hides the reply, the line says so and nothing moves.
    window.findChild<QLineEdit*>("filterText")->setText("c2s");
    window.onApplyFilter();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
    const NodeRef request = *view.currentNode();
    view.expandAllBelow(request);
    ASSERT_TRUE(processEventsUntil([&] { return !view.isWaitingForTrees(); }));
    const std::optional<uint64_t> hidden =
        rowWith(window, "[Reply: 00000.008 <-- GateKeeper2Cli_AuthSrvIpAddressReply, 5 ms]");
    ASSERT_TRUE(hidden.has_value());
    view.setCurrentNode(*view.nodeAtRow(*hidden));
    pressKey(&view, Qt::Key_Enter);
    EXPECT_EQ(view.currentNode(), view.nodeAtRow(*hidden));
    EXPECT_EQ(window.statusBar()->currentMessage(), "That message is not shown: the display filter hides it.");
}

TEST_F(Pairing, SearchAndTheFilterSeeTheGeneratedLines) {
    const QString folder = writeCaptureFolder();
    zrNetLogGUI window;
    window.show();
    window.openPaths({folder});
    waitForLoads(window);
    window.view()->setCurrentNode(NodeRef{0, 0});
    window.findChildren<QLineEdit*>().first()->setText("[no reply]");
    window.onSearch();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isSearching(); }));
    EXPECT_EQ(currentTopText(window), "00000.030 --> Cli2GateKeeper_PingRequest");
    const NodeRef found = *window.view()->currentNode();
    EXPECT_EQ(nodeAtPreOrder(window.displayed()->tree(found.message, 60000)->firstTop(), found.node)->text(),
              "[No reply]");
    struct Case {
        QString filter;
        std::vector<QString> tops;
    };
    const Case cases[] = {
        {"noreply", {"00000.030 --> Cli2GateKeeper_PingRequest"}},
        {"reply_ms > 4",
         {"00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest", "00000.015 --> Cli2GateKeeper_FileSrvIpAddressRequest"}},
        {"text contains \"[No request]\"", {"00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        window.findChild<QLineEdit*>("filterText")->setText(c.filter);
        window.onApplyFilter();
        ASSERT_TRUE(processEventsUntil([&] { return !window.isFiltering(); }));
        std::vector<QString> tops;
        for (uint64_t i = 0; i < window.displayed()->messageCount(); ++i)
            tops.push_back(window.displayed()->topLine(i).text);
        EXPECT_EQ(tops, c.tops);
    }
}

// A live capture: the request shows before its reply comes; its open tree
// gains the reply's line when the reply arrives, and a request no reply
// answered says so once the capture has ended.
TEST_F(Pairing, AReplyThatArrivesLaterUpdatesItsOpenRequest) {
    zrNetLogGUI window;
    window.show();
    CaptureSink::Capture* client = window.captureSink().captureStarted();
    client->push(LogRecord{kAuth, 0, 1230000, authPingPayload(41)});
    client->push(LogRecord{kAuth, 0, 1240000, authPingPayload(42)});
    ASSERT_TRUE(processEventsUntil([&] { return window.model()->messageCount() == 2; }));
    TrafficView& view = *window.view();
    view.setExpanded(NodeRef{0, 0}, true);
    view.setExpanded(NodeRef{1, 0}, true);
    ASSERT_TRUE(processEventsUntil([&] { return !view.isWaitingForTrees(); }));
    EXPECT_EQ(view.rowCount(), 6u);   // two tops, two fields each, no pairing yet
    EXPECT_FALSE(rowWith(window, "[No reply]").has_value());
    client->push(LogRecord{kAuth, 1, 1290000, authPingPayload(41)});
    const QString line = "[Reply: 00000.129 <-- Auth2Cli_PingReply, 6 ms]";
    ASSERT_TRUE(processEventsUntil([&] { return rowWith(window, line).has_value(); }));
    EXPECT_EQ(*rowWith(window, line), 3u);   // below the first request's fields
    window.captureSink().captureEnded(client);
    ASSERT_TRUE(processEventsUntil([&] { return rowWith(window, "[No reply]").has_value(); }));
    EXPECT_EQ(view.rowText(*rowWith(window, "[No reply]") - 3), "00000.124 --> Cli2Auth_PingRequest");
}

}  // namespace
