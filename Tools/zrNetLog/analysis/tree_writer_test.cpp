#include "analysis/tree_writer.h"

#include "capture/net_log_header.h"
#include "protocol/display_nodes.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

class TreeWriter : public ::testing::Test {
protected:
    TreeWriter() {
        DisplayNode* top = addTopNode(&tree, "00001.000", 0, "Cli2Game_PingRequest", kGameColour);
        DisplayNode* child = addNode(top, "line one\nback\\slash \"quoted\"");
        setFixedPitch(addNode(child, "00 01"));
        DisplayNode* second = addTopNode(&tree, "00002.000", 1, "Bad", kErrorColour);
        setBold(second);
        addNode(second, QString());
    }
    QByteArray text() {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        writeTreeText(tree, buffer);
        return buffer.data();
    }
    QByteArray json() {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        writeTreeJson(tree, buffer);
        return buffer.data();
    }
    DisplayTree tree;
};

TEST_F(TreeWriter, TextIsIndentedAndEscaped) {
    EXPECT_EQ(text().toStdString(),
              "00001.000 --> Cli2Game_PingRequest\n"
              "  line one\\nback\\\\slash \"quoted\"\n"
              "    00 01\n"
              "00002.000 <-- Bad\n"
              "  \n");
}

TEST_F(TreeWriter, JsonHasOnlyTheMembersThatApply) {
    EXPECT_EQ(json().toStdString(),
              "[{\"text\":\"00001.000 --> Cli2Game_PingRequest\",\"fg\":\"#008000\",\"children\":["
              "{\"text\":\"line one\\nback\\\\slash \\\"quoted\\\"\",\"children\":["
              "{\"text\":\"00 01\",\"family\":\"Courier New\"}]}]},\n"
              "{\"text\":\"00002.000 <-- Bad\",\"fg\":\"#ff0000\",\"bold\":true,\"children\":[{\"text\":\"\"}]}]\n");
}

// One object per message and line: the time text of its top line, its stamp,
// protocol, direction and name, and its tree as JSON writes a node.
TEST_F(TreeWriter, JsonLinesHoldOneMessageEach) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TreeStreamWriter writer(buffer, TreeFormat::JsonLines);
    writer.writeMessage(*tree.firstTop(), kGame, 0, 10000000);
    writer.writeMessage(*tree.lastTop(), kGateKeeper, 1, 4294967295u);
    writer.writeTopNode(*tree.lastTop());
    writer.finish();
    EXPECT_EQ(buffer.data().toStdString(),
              "{\"time\":\"00001.000\",\"stamp\":10000000,\"protocol\":\"Game\",\"direction\":\"c2s\","
              "\"name\":\"Cli2Game_PingRequest\",\"tree\":{\"text\":\"00001.000 --> Cli2Game_PingRequest\","
              "\"fg\":\"#008000\",\"children\":[{\"text\":\"line one\\nback\\\\slash \\\"quoted\\\"\",\"children\":["
              "{\"text\":\"00 01\",\"family\":\"Courier New\"}]}]}}\n"
              "{\"time\":\"00002.000\",\"stamp\":4294967295,\"protocol\":\"GateKeeper\",\"direction\":\"s2c\","
              "\"name\":\"Bad\",\"tree\":{\"text\":\"00002.000 <-- Bad\",\"fg\":\"#ff0000\",\"bold\":true,"
              "\"children\":[{\"text\":\"\"}]}}\n"
              "{\"text\":\"00002.000 <-- Bad\",\"fg\":\"#ff0000\",\"bold\":true,\"children\":[{\"text\":\"\"}]}\n");
}

// The time and the name come from the top line whatever it holds: escapes
// in the name, text outside ASCII before it, no blank at all.
TEST(TreeWriterJsonLines, TakeTheTimeAndTheNameFromAnyTopLine) {
    const struct {
        const char* top;
        const char* time;
        const char* name;
    } cases[] = {
        {"00001.000 --> Say \"hi\" \\ there", "00001.000", "Say \\\"hi\\\" \\\\ there"},
        {"0000\u00e9.001 <-- Caf\u00e9", "0000\xc3\xa9.001", "Caf\xc3\xa9"},
        {"Deep", "Deep", "Deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        DisplayTree tree;
        const DisplayNode* top = tree.appendTopNode(QString::fromUtf8(c.top));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        TreeStreamWriter writer(buffer, TreeFormat::JsonLines);
        writer.writeMessage(*top, kAuth, 1, 7);
        writer.finish();
        QBuffer tree2;
        tree2.open(QIODevice::WriteOnly);
        writeTreeJson(tree, tree2);
        const std::string node = tree2.data().mid(1, tree2.data().size() - 3).toStdString();   // without [ and ]\n
        EXPECT_EQ(buffer.data().toStdString(), std::string("{\"time\":\"") + c.time +
                                                   "\",\"stamp\":7,\"protocol\":\"Auth\",\"direction\":\"s2c\",\"name\":\"" +
                                                   c.name + "\",\"tree\":" + node + "}\n");
    }
}

TEST_F(TreeWriter, EmptyTreeIsAnEmptyArray) {
    tree.clear();
    EXPECT_EQ(json().toStdString(), "[]\n");
    EXPECT_EQ(text().toStdString(), "");
}

TEST(TreeWriterEscapes, ControlCharactersAndSurrogatesStayValidJson) {
    DisplayTree tree;
    tree.appendTopNode(QString(QChar(0x01)) + QChar(0xD800) + QStringLiteral("\t"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeTreeJson(tree, buffer);
    EXPECT_EQ(buffer.data().toStdString(), "[{\"text\":\"\\u0001\\ud800\\t\"}]\n");
}

// Texts are escaped and converted piece by piece, flushing on the way; the
// bytes are still those of converting each whole line at once, with units
// outside ASCII (a pair, a lone surrogate) and lines of megabytes.
TEST(TreeWriterEscapes, LongAndNonAsciiTextsAsWholeLines) {
    const QString mixed = QStringLiteral("Caf\u00e9 \\ \"") + QChar(0xD83D) + QChar(0xDE00) + QChar(0xDC00) +
                          QStringLiteral("\n\u4e2d\x7f");
    QString huge;
    for (int i = 0; i < 200000; ++i) huge += mixed;
    for (const QString& text : {mixed, huge}) {
        DisplayTree tree;
        tree.appendChild(tree.appendTopNode(text), text);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        writeTreeText(tree, buffer);
        const QByteArray line = escapedNodeText(text).toUtf8();
        EXPECT_TRUE(buffer.data() == line + "\n  " + line + "\n");
    }
    DisplayTree tree;
    tree.appendTopNode(mixed);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeTreeJson(tree, buffer);
    EXPECT_EQ(buffer.data().toStdString(),
              "[{\"text\":\"Caf\xC3\xA9 \\\\ \\\"\\ud83d\\ude00\\udc00\\n\xE4\xB8\xAD\\u007f\"}]\n");
}

}  // namespace
