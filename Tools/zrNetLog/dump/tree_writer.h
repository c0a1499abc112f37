#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <optional>

// What a node shows beyond its text, as the headless decoder reports it.
struct NodeStyle {
    std::optional<QString> foreground;   // "#rrggbb", when a brush was set on column 0
    bool bold = false;
    std::optional<QString> family;       // when it differs from the tree's own font family
};
NodeStyle styleOf(const QTreeWidgetItem& node, const QString& treeFontFamily);

// One line per node in pre-order, two spaces of indentation per depth; a line
// feed inside a text is written as \n and a backslash as \\.
void writeTreeText(const QTreeWidget& tree, QIODevice& out);
// The node and its subtree as writeTreeText writes them, the node at depth 0.
void writeSubtreeText(const QTreeWidgetItem& node, QIODevice& out);
// One JSON array of the top-level nodes: {"text", "fg", "bold", "family",
// "children"}, each member only where it applies.
void writeTreeJson(const QTreeWidget& tree, QIODevice& out);

// The escaped text of one line, as writeTreeText writes it.
QString escapedNodeText(const QString& text);
