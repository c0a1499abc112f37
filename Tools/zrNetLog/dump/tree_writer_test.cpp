#include "dump/tree_writer.h"

#include "protocol/display_nodes.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

class TreeWriter : public ::testing::Test {
protected:
    TreeWriter() {
        tree.setColumnCount(1);
        tree.setHeaderHidden(true);
        QTreeWidgetItem* top = addTopNode(&tree, "00001.000", 0, "Cli2Game_PingRequest", kGameColour);
        QTreeWidgetItem* child = addNode(top, "line one\nback\\slash \"quoted\"");
        setFixedPitch(addNode(child, "00 01"));
        QTreeWidgetItem* second = addTopNode(&tree, "00002.000", 1, "Bad", kErrorColour);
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
    QTreeWidget tree;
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

TEST_F(TreeWriter, EmptyTreeIsAnEmptyArray) {
    tree.clear();
    EXPECT_EQ(json().toStdString(), "[]\n");
    EXPECT_EQ(text().toStdString(), "");
}

TEST(TreeWriterEscapes, ControlCharactersAndSurrogatesStayValidJson) {
    QTreeWidget tree;
    auto* node = new QTreeWidgetItem(QStringList{QString(QChar(0x01)) + QChar(0xD800) + QStringLiteral("\t")});
    tree.addTopLevelItem(node);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeTreeJson(tree, buffer);
    EXPECT_EQ(buffer.data().toStdString(), "[{\"text\":\"\\u0001\\ud800\\t\"}]\n");
}

}  // namespace
