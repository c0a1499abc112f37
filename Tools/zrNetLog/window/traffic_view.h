#pragma once

#include "window/traffic_rows.h"
#include "window/traffic_source.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QStyleOptionViewItem;

// The window's tree of decoded traffic, one column, for logs of millions of
// messages: a row per message (its top line, from the source), followed by
// the lines of its tree while it is expanded. It keeps nothing per message:
// only the expanded messages hold their trees (TrafficRows), and painting asks
// the source for the rows on screen alone.
//
// A message's tree is asked of the source with a short wait. A tree that takes
// longer (a costly message) is awaited without blocking: "Decoding…" shows
// below the message and the cursor over the view is busy until the source
// reports the tree ready, and the operation that asked for it is then finished.
// Meanwhile the view scrolls and does anything else as usual.
class TrafficView : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class Placement { EnsureVisible, Centre };

    explicit TrafficView(QWidget* parent = nullptr);
    ~TrafficView() override;

    // The messages to show; not owned (the view lets go when it is destroyed).
    // Resets every state of the view.
    void setSource(TrafficSource* source);
    TrafficSource* source() const { return source_; }

    // The current line, highlighted; it stays current when a collapse hides
    // it. Setting it neither expands nor scrolls.
    std::optional<NodeRef> currentNode() const { return current_; }
    void setCurrentNode(NodeRef node);

    void setExpanded(NodeRef node, bool expanded);
    bool isExpanded(NodeRef node) const;
    // Expands every ancestor of the node; the node keeps its own state.
    void expandAncestors(NodeRef node);
    // Expands the node and every node of its subtree.
    void expandAllBelow(NodeRef node);
    void collapseAll();

    // Expands the node's ancestors and scrolls it into view (Centre: to the
    // middle of the view, where a search shows its match).
    void scrollToNode(NodeRef node, Placement placement = Placement::EnsureVisible);
    void scrollToBottom();
    bool isAtBottom() const;

    uint64_t rowCount() const { return rows_.rowCount(); }
    // What the row shows; row must be below rowCount().
    QString rowText(uint64_t row) const;
    // The node on the row; nullopt for a "Decoding…" placeholder or beyond the rows.
    std::optional<NodeRef> nodeAtRow(uint64_t row) const;
    uint64_t firstVisibleRow() const;
    // Whole rows that fit in the view.
    int rowsPerPage() const;
    int rowHeight() const { return rowHeight_; }
    int indentation() const { return indentation_; }
    // Where the row is drawn in the viewport (whatever its place, on screen or not).
    QRect rowRect(uint64_t row) const;
    // Whether an operation waits for a tree the source is decoding.
    bool isWaitingForTrees() const { return !pending_.empty(); }

    // The messages whose trees the view holds (expanded, or current), with
    // their trees.
    std::vector<std::pair<uint64_t, std::shared_ptr<const MessageTree>>> heldTrees() const;
    // Asks the source for the message's tree again and shows it in place of
    // the one held, its expanded lines as they were: lines the new tree adds
    // come at the end of the message (a pairing's generated lines). A tree
    // not at hand within a short wait is left as it was.
    void refreshTree(uint64_t message);

signals:
    void currentNodeChanged();
    // Return or Enter on the line, or a double click on it.
    void nodeActivated(NodeRef node);

protected:
    // QWidget:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // QAbstractScrollArea:
    void scrollContentsBy(int dx, int dy) override;

private:
    // What an operation waiting for a tree does with it: whether a collapse
    // of the message (Opening) or collapseAll (Opening, Expanding) drops it,
    // or a change of the current message (Holding).
    enum class Wait { Opening, Expanding, Holding };
    struct PendingStep {
        Wait wait;
        std::function<void()> finish;
    };

    // How one row looks and what it stands for.
    struct RowLook {
        std::optional<NodeRef> node;  // nullopt: the placeholder
        QString text;
        std::optional<uint32_t> foreground;
        bool bold = false;
        bool fixedPitch = false;
        bool italic = false;
        uint32_t depth = 0;
        bool hasChildren = false;
        bool expanded = false;
        bool hasSiblingBelow = false;
        // Per level above the row's own (0, the messages, first): whether the
        // ancestor on that level is followed by a sibling, for the branch lines.
        std::vector<bool> ancestorHasSiblingBelow;
    };

    void resetState();
    void onMessagesAppended();
    void onMessagesCleared();
    void onTreeReady(uint64_t message);

    bool isMessage(uint64_t message) const { return message < rows_.messageCount(); }
    bool messageHasChildren(uint64_t message) const;
    // A tree the view holds, or the one just reported ready.
    std::shared_ptr<const MessageTree> heldTree(uint64_t message) const;
    // The message's tree if it is held or comes within the short wait;
    // otherwise nullptr, and finish runs when the source reports it ready.
    std::shared_ptr<const MessageTree> treeOrWait(uint64_t message, Wait wait, std::function<void()> finish);
    // Expands the message with its tree; false (and a placeholder, when it has
    // children) while the tree is awaited: finish runs when it is ready.
    bool expandMessage(uint64_t message, std::function<void()> finish);
    // Expands the node's ancestors; false while its tree is awaited.
    bool revealNode(NodeRef node, std::function<void()> finish);
    void dropWaiting(std::function<bool(uint64_t message, Wait wait)> drop);
    void showWhetherWaiting();

    void rowsChanged();
    void updateScrollBar();
    void updateMetrics();
    void scrollToRow(uint64_t row, Placement placement);
    void scrollToFirstRow(uint64_t row);
    std::optional<uint64_t> rowAt(int y) const;
    // The current node's row, or that of its nearest shown ancestor while hidden.
    std::optional<uint64_t> currentRow() const;
    // Makes the row's node current and scrolls it into view; from a
    // placeholder it goes on in the direction (+1 or -1).
    void moveCurrentTo(uint64_t row, int direction);
    std::optional<NodeRef> parentOf(NodeRef node) const;
    bool isOnBranchIndicator(const RowLook& look, const QPoint& position) const;
    void toggleExpanded(const RowLook& look);

    RowLook lookOf(uint64_t row) const;
    void paintRow(QPainter& painter, uint64_t row, const QStyleOptionViewItem& viewOption);
    QFont fontOf(const RowLook& look) const;

    QPointer<TrafficSource> source_;
    TrafficRows rows_;
    std::optional<NodeRef> current_;
    // The current message's tree when it was at hand: kept while the message
    // stays current, so that its nodes stay known when it is collapsed.
    std::shared_ptr<const MessageTree> currentTree_;
    std::map<uint64_t, std::vector<PendingStep>> pending_;
    uint64_t arrivedMessage_ = 0;
    std::shared_ptr<const MessageTree> arrivedTree_;
    // Counts scrollToRow calls, to tell whether a finished step scrolled.
    uint64_t scrollsToRows_ = 0;

    QFont boldFont_;
    QFont fixedFont_;
    QFont fixedBoldFont_;
    QFont placeholderFont_;
    int rowHeight_ = 1;
    int indentation_ = 20;
};
