#include "protocol/display_nodes.h"

#include "capture/debug_channel.h"
#include "protocol/message_budget.h"

#include <QBrush>
#include <QFont>

namespace {
QTreeWidgetItem* gNewestTopNode = nullptr;

QTreeWidgetItem* appendChild(QTreeWidgetItem* parent, const QString& text) {
    auto* node = new QTreeWidgetItem(QStringList{text});
    parent->addChild(node);
    return node;
}

}  // namespace

QTreeWidgetItem* newestTopNode() { return gNewestTopNode; }
void forgetNewestTopNode() { gNewestTopNode = nullptr; }
void restoreNewestTopNode(QTreeWidgetItem* node) { gNewestTopNode = node; }

QString arrowText(int direction) { return direction == 0 ? QStringLiteral("-->") : QStringLiteral("<--"); }

QTreeWidgetItem* addTopNode(QTreeWidget* tree, const QString& timeText, int direction, const QString& name,
                            const QColor& colour) {
    startMessageBudget();
    chargeDisplayNode();
    auto* node = new QTreeWidgetItem(QStringList{timeText + QLatin1Char(' ') + arrowText(direction) +
                                                 QLatin1Char(' ') + name});
    tree->addTopLevelItem(node);
    setForeground(node, colour);
    gNewestTopNode = node;
    return node;
}

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text) {
    chargeDisplayNode();
    return appendChild(parent, text);
}

void setBold(QTreeWidgetItem* node) {
    QFont font = node->font(0);
    font.setBold(true);
    node->setFont(0, font);
}

void setForeground(QTreeWidgetItem* node, const QColor& colour) { node->setForeground(0, QBrush(colour)); }

void setFixedPitch(QTreeWidgetItem* node) {
    const QFont current = node->font(0);
    node->setFont(0, QFont(QStringLiteral("Courier New"), current.pointSize()));
}

QTreeWidgetItem* topLevelNodeOf(QTreeWidgetItem* node) {
    while (node->parent() != nullptr) node = node->parent();
    return node;
}

void markMessageBad(QTreeWidgetItem* node) {
    QTreeWidgetItem* top = topLevelNodeOf(node);
    setBold(top);
    setForeground(top, kErrorColour);
}

void showMessageError(QTreeWidgetItem* topNode, const QString& text) {
    QString shown = text;
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    // Outside the budget: the line must appear also when the budget ended the message.
    setForeground(appendChild(topNode, shown), kErrorColour);
    markMessageBad(topNode);
}

void reportMessageError(QTreeWidgetItem* topNode, const std::string& text) {
    showMessageError(topNode, QString::fromStdString(text));
    std::string debugText = "[addNodes]\n" + text;
    if (debugText.back() != '\n') debugText += '\n';
    debugChannel(debugText);
}

bool rejectInvalidMessage(QTreeWidget* tree, const QString& timeText, int direction, const char* protocolName,
                          uint32_t identifier) {
    const QString protocol = QString::fromLatin1(protocolName);
    const QString message = direction == 0 ? QStringLiteral("Cli2") + protocol : protocol + QStringLiteral("2Cli");
    QTreeWidgetItem* top = addTopNode(tree, timeText, direction,
                                      QStringLiteral("Invalid %1 message (%2)").arg(message).arg(identifier),
                                      kErrorColour);
    setBold(top);
    debugChannel(QStringLiteral("Invalid %1 message (%2)\n").arg(message).arg(identifier).toStdString());
    return false;
}
