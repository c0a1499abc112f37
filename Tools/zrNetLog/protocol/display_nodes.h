#pragma once

#include <QColor>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>
#include <string>

// Colours of the top nodes of each protocol, and of errors.
inline constexpr Qt::GlobalColor kGateKeeperColour = Qt::darkMagenta;
inline constexpr Qt::GlobalColor kAuthColour = Qt::blue;
inline constexpr Qt::GlobalColor kGameColour = Qt::darkGreen;
inline constexpr Qt::GlobalColor kErrorColour = Qt::red;

// "-->" for client to server (direction 0), "<--" otherwise.
QString arrowText(int direction);

// Appends a message's top node, "<time> --> <name>", at the end of the tree's
// top level, collapsed, in the given colour. It starts the message's budget
// (message_budget.h) and counts as its first node.
QTreeWidgetItem* addTopNode(QTreeWidget* tree, const QString& timeText, int direction, const QString& name,
                            const QColor& colour);

// The top node that addTopNode appended last since forgetNewestTopNode; the
// drain uses it to find the node of a message that ended in an error, even
// when the tree has been cleared meanwhile (the window keeps such nodes alive
// until the drain returns).
QTreeWidgetItem* newestTopNode();
void forgetNewestTopNode();
// Puts back what newestTopNode returned before a drain that ran nested inside
// a decoder (a waiting read processes events).
void restoreNewestTopNode(QTreeWidgetItem* node);

// Appends a child node with the given text; throws MessageOverBudget instead
// when the message already has all the nodes it may make.
QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text);

void setBold(QTreeWidgetItem* node);
void setForeground(QTreeWidgetItem* node, const QColor& colour);
// "Courier New" at the point size of the node's current font.
void setFixedPitch(QTreeWidgetItem* node);

// The top-level node that holds the node (the node itself at the top level).
QTreeWidgetItem* topLevelNodeOf(QTreeWidgetItem* node);
// Makes the message's top-level node bold and red.
void markMessageBad(QTreeWidgetItem* node);

// Shows an error that ended a message: a red child with the text (a trailing
// line feed dropped) under the top node, which turns bold and red.
void showMessageError(QTreeWidgetItem* topNode, const QString& text);
// showMessageError, and "[addNodes]\n<text>\n" to the debug channel: what the
// drain does with an error that ends a message.
void reportMessageError(QTreeWidgetItem* topNode, const std::string& text);

// The invalid-message steps shared by all protocol decoders: a bold red top
// node "<time> --> Invalid Cli2<protocol> message (<id>)" (or "<-- Invalid
// <protocol>2Cli ..."), the matching debug text, and false, the decoder's result.
bool rejectInvalidMessage(QTreeWidget* tree, const QString& timeText, int direction, const char* protocolName,
                          uint32_t identifier);

// Fills %1, %2, ... in one pass, so a text from the wire that contains "%1"
// is shown as it stands.
template <typename... Texts>
QString fillText(const char* format, const Texts&... texts) {
    return QString::fromLatin1(format).arg(texts...);
}
