/*
 * Checks display filters from the outside: expressions are parsed, then applied to message trees
 * and compared with tables of expected answers. Small hand-built messages cover the single tests
 * and operators, and a table of properties covers what a filter can tell before it sees a message.
 * The rows of filterCases() serve twice, first for syntax errors and their columns, then for
 * selecting among decoded sample messages, where a separate reading of the printed JSON gives the
 * expected result. Limits on nesting, very long runs, quoting and use from several threads are
 * covered as well.
 */
#include "analysis/display_filter.h"

#include "analysis/tree_writer.h"
#include "capture/net_log_header.h"
#include "game/message_queues.h"
#include "testing/decode_harness.h"
#include "testing/filter_cases.h"
#include "testing/sample_traffic.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Builds messages line by line: the protocol and direction, then each line's
// depth and text; a line whose text starts with "!" is red, the "!" dropped.
struct BuiltMessage {
    int protocolIndex;
    int direction;
    // Points into the tree of the Messages object that built it, so it must not be used after that
    // object is gone.
    const DisplayNode* top;
};

class Messages {
public:
    // The first line must have depth 0, and a line may be at most one level deeper than the one
    // before it. A larger step would make resize fill path with null parents.
    BuiltMessage add(int protocolIndex, int direction, std::initializer_list<std::pair<int, const char*>> lines) {
        std::vector<DisplayNode*> path;
        for (const auto& [depth, text] : lines) {
            QString line = QString::fromUtf8(text);
            const bool red = line.startsWith(QLatin1Char('!'));
            if (red) line.remove(0, 1);
            // path holds the line's ancestors, one per level. Cutting it to the depth leaves the
            // parent at the back: after lines at depths 0, 1, 2 and 3, a line at depth 1 leaves
            // only the top node.
            path.resize(std::size_t(depth));
            DisplayNode* node = depth == 0 ? tree_.appendTopNode(line) : tree_.appendChild(path.back(), line);
            if (red) node->setForeground(kErrorColour);
            path.push_back(node);
        }
        return {protocolIndex, direction, path.front()};
    }

private:
    DisplayTree tree_;
};

// Holds six messages whose order is the order of the columns in the test's table. Adding or
// changing one means going through all rows there.
class DisplayFilterTest : public ::testing::Test {
protected:
    DisplayFilterTest() {
        // The values are picked for the edges: the largest 64-bit number, a negative one, a
        // fraction, hexadecimal, a number followed by a unit, text that only begins like a number,
        // and a label whose value contains colons. "Note: Incomplete" must not count as an
        // incomplete message.
        messages_ = {
            built_.add(kAuth, 0, {{0, "00001.000 --> Cli2Auth_AcctLoginRequest"}, {1, "Trans ID: 7"},
                                  {1, "Account Name: René@example.net"}, {1, "Player ID: 1234"}, {1, "Build: 0x1F"}}),
            built_.add(kAuth, 1, {{0, "00001.001 <-- Auth2Cli_AcctLoginReply"}, {1, "Trans ID: 7"},
                                  {1, "Result: kNetErrAccountNotFound"}, {1, "Player ID: 18446744073709551615"},
                                  {1, "Delay: 0.5"}, {1, "Nested"}, {2, "Deep"}, {3, "Payload: 300 bytes"}}),
            built_.add(kGame, 1, {{0, "!00001.002 <-- Invalid Game2Cli message (44)"}}),
            built_.add(kGame, 0, {{0, "!00001.003 --> Cli2Game_PropagateBuffer"}, {1, "Type: 026b"},
                                  {1, "zrNetMsgGameMessage"}, {2, "Game Message: zxKIMsg"}, {3, "Player ID: -5"},
                                  {1, "!Message incomplete: no more data"}}),
            built_.add(kGateKeeper, 0, {{0, "00001.004 --> Cli2GateKeeper_PingRequest"}, {1, "Ping Time: 5 ms"},
                                        {1, "Trans ID: 9"}, {1, "Payload: 3 bytes"}, {1, "[Reply: 00001.010, 6 ms]"}}),
            built_.add(kGateKeeper, 1, {{0, "00001.005 <-- GateKeeper2Cli_PingReply"},
                                        {1, "Result: (INVALID RESULT CODE - 200)"}, {1, "[No reply]"},
                                        {1, "Label: with: colons: here"}, {1, "Text: a\\b \"q\""},
                                        {1, "Note: Incomplete"}}),
        };
    }
    // Which of the messages pass.
    std::vector<bool> accepted(const DisplayFilter& filter) const {
        std::vector<bool> result;
        // Protocol and direction are handed over separately, as the filter does not get them from
        // the tree.
        for (const BuiltMessage& m : messages_) result.push_back(filter.accepts(*m.top, m.protocolIndex, m.direction));
        return result;
    }

    // Declared before messages_, whose entries point into its tree.
    Messages built_;
    std::vector<BuiltMessage> messages_;
};

// Each test and operator on messages made for it: fields at any depth,
// numbers (decimal, hexadecimal, 64 bits exactly, fractions, negative,
// result codes) against texts, some line of a label (!= too), names with
// the carried classes, the pairing lines, and the precedence of not, and, or.
TEST_F(DisplayFilterTest, SelectsByEachTestAndOperator) {
    // A field test needs a line with that label, whatever the operator: "Player ID" != 1234
    // selects only messages 1 and 3, while not "Trans ID" also selects those without the line. A
    // result counts by its code, so kNetErrAccountNotFound equals 13 and "(INVALID RESULT CODE -
    // 200)" equals 200. "026b" is no number, so it fails > 5 but passes < "1" as text.
    const struct {
        const char* expression;
        std::vector<bool> accepted;   // per message, in the order above
    } cases[] = {
        {"auth", {1, 1, 0, 0, 0, 0}},
        {"game", {0, 0, 1, 1, 0, 0}},
        {"gatekeeper", {0, 0, 0, 0, 1, 1}},
        {"c2s", {1, 0, 0, 1, 1, 0}},
        {"s2c", {0, 1, 1, 0, 0, 1}},
        {"invalid", {0, 0, 1, 1, 0, 0}},
        {"incomplete", {0, 0, 0, 1, 0, 0}},
        {"name ~ \"Cli2*\"", {1, 0, 0, 1, 1, 0}},
        {"name ~ \"zx*\"", {0, 0, 0, 1, 0, 0}},
        {"name ~ \"zrNet*\"", {0, 0, 0, 1, 0, 0}},
        {"name == \"Auth2Cli_AcctLoginReply\"", {0, 1, 0, 0, 0, 0}},
        {"name == Auth2Cli", {0, 0, 0, 0, 0, 0}},
        {"name ~ \"Invalid*\"", {0, 0, 1, 0, 0, 0}},
        {"name ~ \"*Type*\"", {0, 0, 0, 0, 0, 0}},
        {"text contains \"RENÉ\"", {1, 0, 0, 0, 0, 0}},
        {"text contains \"cli2\"", {1, 0, 0, 1, 1, 0}},
        {"text contains \"\"", {1, 1, 1, 1, 1, 1}},
        {"\"Player ID\" == 1234", {1, 0, 0, 0, 0, 0}},
        {"\"Player ID\" == 0x4D2", {1, 0, 0, 0, 0, 0}},
        {"\"Player ID\" == +1234.0", {1, 0, 0, 0, 0, 0}},
        {"\"Player ID\" == 18446744073709551615", {0, 1, 0, 0, 0, 0}},
        {"\"Player ID\" == 18446744073709551614", {0, 0, 0, 0, 0, 0}},
        {"\"Player ID\" > 18446744073709551614", {0, 1, 0, 0, 0, 0}},
        {"\"Player ID\" < 0", {0, 0, 0, 1, 0, 0}},
        {"\"Player ID\" >= -5", {1, 1, 0, 1, 0, 0}},
        {"\"Player ID\" != 1234", {0, 1, 0, 1, 0, 0}},
        {"\"Player ID\" == \"1234\"", {1, 0, 0, 0, 0, 0}},
        {"\"Result\" != 0", {0, 1, 0, 0, 0, 1}},
        {"\"Result\" == 200", {0, 0, 0, 0, 0, 1}},
        {"\"Result\" == 13", {0, 1, 0, 0, 0, 0}},
        {"\"Result\" == kNetErrAccountNotFound", {0, 1, 0, 0, 0, 0}},
        {"\"Payload\" > 100", {0, 1, 0, 0, 0, 0}},
        {"\"Payload\" <= 3", {0, 0, 0, 0, 1, 0}},
        {"\"Ping Time\" == 5", {0, 0, 0, 0, 1, 0}},
        {"\"Ping Time\" == \"5\"", {0, 0, 0, 0, 0, 0}},
        {"\"Ping Time\" == \"5 ms\"", {0, 0, 0, 0, 1, 0}},
        {"\"Delay\" == 0.50", {0, 1, 0, 0, 0, 0}},
        {"\"Delay\" > 0.4999", {0, 1, 0, 0, 0, 0}},
        {"\"Build\" == 31", {1, 0, 0, 0, 0, 0}},
        {"\"Account Name\" contains \"ren\"", {1, 0, 0, 0, 0, 0}},
        {"\"Account Name\" ~ \"Ren*\"", {1, 0, 0, 0, 0, 0}},
        {"\"Account Name\" ~ \"ren*\"", {0, 0, 0, 0, 0, 0}},
        {"\"Trans ID\"", {1, 1, 0, 0, 1, 0}},
        {"not \"Trans ID\"", {0, 0, 1, 1, 0, 1}},
        {"\"Label\"", {0, 0, 0, 0, 0, 1}},
        {"\"Label\" == \"with: colons: here\"", {0, 0, 0, 0, 0, 1}},
        {"\"Label: with\"", {0, 0, 0, 0, 0, 0}},
        {"\"Text\" == \"a\\\\b \\\"q\\\"\"", {0, 0, 0, 0, 0, 1}},
        {"\"Type\" < \"1\"", {0, 0, 0, 1, 0, 0}},
        {"\"Type\" > 5", {0, 0, 0, 0, 0, 0}},
        {"\"Note\" == Incomplete and not incomplete", {0, 0, 0, 0, 0, 1}},
        {"\"00001.004 --> Cli2GateKeeper_PingRequest\"", {0, 0, 0, 0, 0, 0}},
        {"noreply", {0, 0, 0, 0, 0, 1}},
        {"reply_ms > 5", {0, 0, 0, 0, 1, 0}},
        {"reply_ms > 6", {0, 0, 0, 0, 0, 0}},
        {"reply_ms == 6 || noreply", {0, 0, 0, 0, 1, 1}},
        {"c2s and not auth", {0, 0, 0, 1, 1, 0}},
        {"c2s && !auth", {0, 0, 0, 1, 1, 0}},
        {"auth or game and c2s", {1, 1, 0, 1, 0, 0}},
        {"(auth or game) and c2s", {1, 0, 0, 1, 0, 0}},
        {"not not c2s", {1, 0, 0, 1, 1, 0}},
        {"!(c2s || s2c)", {0, 0, 0, 0, 0, 0}},
        {"gatekeeper and \"Trans ID\" or incomplete", {0, 0, 0, 1, 1, 0}},
        {"  ( ( auth ) )\t", {1, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // The expressions are UTF-8 in the source, which matters for the row that looks for "RENÉ"
        // regardless of case.
        const DisplayFilter filter = DisplayFilter::parse(QString::fromUtf8(c.expression));
        // The text comes back exactly as given, with the outer spaces and the tab of the last row.
        EXPECT_EQ(filter.text(), QString::fromUtf8(c.expression));
        EXPECT_EQ(accepted(filter), c.accepted);
    }
}

// What an expression tells before any message: whether the top line alone
// decides, which directions and protocols it can pass, whether it needs the
// pairing lines.
TEST(DisplayFilter, TellsWhatItCanPassBeforeAnyMessage) {
    // Directions and protocols are worked out separately: "c2s and s2c" can pass no direction, yet
    // still reports all protocols. A label with ": " in it can match no line, since a line's label
    // ends at the first one, so "a: b" or auth comes down to auth alone and needs no tree.
    const struct {
        const char* expression;
        bool needsTree;
        std::vector<bool> directions;   // c2s, s2c
        std::vector<bool> protocols;    // GateKeeper, Auth, Game
        // True for "reply_ms > 5 or c2s" as well: c2s settles one direction, but messages of the
        // other still depend on their reply line.
        bool usesTransactions;
    } cases[] = {
        {"c2s", false, {1, 0}, {1, 1, 1}, false},
        {"auth and s2c", false, {0, 1}, {0, 1, 0}, false},
        {"not game", false, {1, 1}, {1, 1, 0}, false},
        {"invalid or gatekeeper", false, {1, 1}, {1, 1, 1}, false},
        {"c2s and s2c", false, {0, 0}, {1, 1, 1}, false},
        {"text contains \"\"", false, {1, 1}, {1, 1, 1}, false},
        {"\"a: b\" or auth", false, {1, 1}, {0, 1, 0}, false},
        {"\"Trans ID\" and c2s", true, {1, 0}, {1, 1, 1}, false},
        {"c2s or \"Trans ID\"", true, {1, 1}, {1, 1, 1}, false},
        {"name ~ \"x\" and (game or auth)", true, {1, 1}, {0, 1, 1}, false},
        {"incomplete and not gatekeeper", true, {1, 1}, {0, 1, 1}, false},
        {"noreply", true, {1, 1}, {1, 1, 1}, true},
        {"reply_ms > 5 or c2s", true, {1, 1}, {1, 1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const DisplayFilter filter = DisplayFilter::parse(QString::fromUtf8(c.expression));
        EXPECT_EQ(filter.needsTree(), c.needsTree);
        // Compared as whole vectors, so that a failure covers both directions at once.
        EXPECT_EQ((std::vector<bool>{filter.mayAcceptDirection(0), filter.mayAcceptDirection(1)}), c.directions);
        EXPECT_EQ((std::vector<bool>{filter.mayAcceptProtocol(0), filter.mayAcceptProtocol(1), filter.mayAcceptProtocol(2)}),
                  c.protocols);
        EXPECT_EQ(filter.usesTransactions(), c.usesTransactions);
    }
}

// Every syntax error of the shared table, with its column and its words;
// every other row parses.
TEST(DisplayFilter, ReportsSyntaxErrorsWithTheirColumn) {
    for (const FilterCase& row : filterCases()) {
        SCOPED_TRACE(row.expression);
        const QString text = QString::fromUtf8(row.expression);
        // Column 0 marks a row that is valid; real columns start at 1.
        if (row.errorColumn == 0) {
            EXPECT_NO_THROW(DisplayFilter::parse(text));
            continue;
        }
        try {
            DisplayFilter::parse(text);
            // Reached only when no exception came. Without it, an expression wrongly accepted
            // would pass the test unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const FilterSyntaxError& error) {
            EXPECT_EQ(error.column(), row.errorColumn);
            // The position counts from 0 and the column from 1.
            EXPECT_EQ(error.position(), row.errorColumn - 1);
            EXPECT_STREQ(error.what(), row.problem);
        }
    }
}

// Guards both sides of the limit: nesting costs recursion and is capped, whereas the length of a
// run must not be.
TEST(DisplayFilter, NestingIsBoundedAndLongRunsAreNot) {
    QString deep;
    // The 201st parenthesis, at position 200, goes over the limit and gives column 201. The error
    // comes before the parser can notice that nothing is closed.
    for (int i = 0; i < 500; ++i) deep += QLatin1Char('(');
    try {
        DisplayFilter::parse(deep + QStringLiteral("c2s"));
        ADD_FAILURE() << "parsed";
    } catch (const FilterSyntaxError& error) {
        EXPECT_EQ(error.column(), 201);
        EXPECT_STREQ(error.what(), "too deeply nested: at most 200 levels of parentheses and 'not'");
    }
    QString nots;
    // Exactly 200 levels, the deepest that must still parse.
    for (int i = 0; i < 200; ++i) nots += QStringLiteral("not ");
    EXPECT_NO_THROW(DisplayFilter::parse(nots + QStringLiteral("c2s")));
    // A run of 100,000 tests joined by "or" is one node: nothing recurses per test.
    QString run = QStringLiteral("s2c");
    // arg() replaces both %1 markers with the same number, so the run ends with "Field 99999" ==
    // 99999.
    for (int i = 0; i < 100000; ++i) run += QStringLiteral(" or \"Field %1\" == %1").arg(i);
    const DisplayFilter wide = DisplayFilter::parse(run);
    DisplayTree tree;
    DisplayNode* top = tree.appendTopNode(QStringLiteral("00000.001 --> X"));
    tree.appendChild(top, QStringLiteral("Field 99999: 99999"));
    // Direction 0 fails the leading s2c, so only the very last test can let this message through.
    // That shows the whole run is kept and evaluated.
    EXPECT_TRUE(wide.accepts(*top, kGame, 0));
    // With neither a field line nor the right direction, all 100,001 tests fail.
    EXPECT_FALSE(wide.accepts(*tree.appendTopNode(QStringLiteral("00000.002 --> Y")), kGame, 0));
}

TEST(DisplayFilter, QuotedTextsStandForThemselves) {
    // An empty text, inner quotes, a backslash right before the closing quote, and letters outside
    // Latin-1: places where quoting or the lexer's escapes could go wrong.
    for (const char* text : {"", "plain", "a \"quoted\" word", "back\\slash\\", "Łódź and ハルカ"}) {
        SCOPED_TRACE(text);
        const QString quoted = DisplayFilter::quoted(QString::fromUtf8(text));
        DisplayTree tree;
        DisplayNode* top = tree.appendTopNode(QStringLiteral("00000.001 --> X"));
        tree.appendChild(top, QStringLiteral("Label: ") + QString::fromUtf8(text));
        // quoted() supplies the surrounding quotes itself, so its result is put straight after the
        // operator. What it wrote must be read back by the parser as the same text.
        EXPECT_TRUE(DisplayFilter::parse(QStringLiteral("\"Label\" == ") + quoted).accepts(*top, kAuth, 0));
    }
}

// Sample traffic of each protocol decoded by the real decoders: each row of
// the shared table passes the messages its own reading says, read from the
// messages as --json-lines prints them. One filter serves several threads
// at once with the same answers.
TEST(DisplayFilter, PassesWhatEachSharedCaseSaysOnSampleTraffic) {
    DebugCapture capture;
    struct Decoded {
        // Held by pointer, so moving a Decoded into the vector leaves the tree itself where it is.
        std::unique_ptr<DisplayTree> tree = std::make_unique<DisplayTree>();
        std::vector<FilterCaseMessage> messages;   // the same messages, as printed
        int protocolIndex;
        int direction;
    };
    std::vector<Decoded> decoded;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        for (int direction : {0, 1}) {
            Decoded part;
            part.protocolIndex = protocolIndex;
            part.direction = direction;
            // A fresh queue for each protocol and direction, so that a tree holds messages of one
            // kind only and can carry a single protocolIndex and direction.
            MessageQueues queues;
            // The records are asked for with the same arguments for both directions, and each
            // round keeps only those of its own.
            for (LogRecord& record : sampleRecords(protocolIndex, 150, 9))
                if (record.direction == direction) queues.push(std::move(record));
            queues.drain(*part.tree);
            QBuffer lines;
            lines.open(QIODevice::WriteOnly);
            TreeStreamWriter writer(lines, TreeFormat::JsonLines);
            for (const DisplayNode* top = part.tree->firstTop(); top != nullptr; top = top->nextSibling())
                writer.writeMessage(*top, protocolIndex, direction, 0);
            writer.finish();
            // The expected answers come from the printed lines and not from the tree, so they do
            // not rest on the code that evaluates the filter.
            part.messages = filterCaseMessagesOf(lines.data());
            // Printed messages and top nodes are paired by position later on. If the counts
            // differed, the comparisons below would mean nothing, so the test stops here.
            ASSERT_EQ(part.messages.size(), std::size_t(part.tree->topCount()));
            decoded.push_back(std::move(part));
        }
    }
    for (const FilterCase& row : filterCases()) {
        // Rows with a syntax error have no filter to run; ReportsSyntaxErrorsWithTheirColumn deals
        // with them.
        if (row.errorColumn != 0) continue;
        SCOPED_TRACE(row.expression);
        const DisplayFilter filter = DisplayFilter::parse(QString::fromUtf8(row.expression));
        std::vector<bool> expected;
        // Goes through parts and messages in the same order as passed() below, which is what makes
        // the two vectors comparable.
        for (const Decoded& part : decoded)
            for (const FilterCaseMessage& message : part.messages) expected.push_back(row.selects(message));
        // Only reads the filter and the decoded trees and builds a result of its own, so the
        // threads below can run it at the same time.
        const auto passed = [&] {
            std::vector<bool> result;
            for (const Decoded& part : decoded)
                for (const DisplayNode* top = part.tree->firstTop(); top != nullptr; top = top->nextSibling())
                    result.push_back(filter.accepts(*top, part.protocolIndex, part.direction));
            return result;
        };
        // Checked on one thread first, so a wrong answer can be told apart from one that appears
        // only when threads share the filter.
        EXPECT_EQ(passed(), expected);
        // Sized before the threads start: each writes its own element, and the vector must not
        // grow while they run.
        std::vector<std::vector<bool>> byThread(4);
        std::vector<std::thread> threads;
        // t is captured by value because the loop changes it while earlier threads may still be
        // running.
        for (std::size_t t = 0; t < byThread.size(); ++t) threads.emplace_back([&, t] { byThread[t] = passed(); });
        // All threads are joined before byThread is read, and before the filter goes out of scope
        // at the end of the round.
        for (std::thread& thread : threads) thread.join();
        for (const auto& result : byThread) EXPECT_EQ(result, expected);
    }
}

}  // namespace
