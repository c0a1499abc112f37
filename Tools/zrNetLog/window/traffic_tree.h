#pragma once

#include <QTreeWidget>

// The window's tree of decoded messages. A message's top node is appended at
// the top level, and a tree view lays out all its rows again for every such
// append: with hundreds of thousands of messages that costs more than the
// decoding. Here rows appended at the top level wait, as if not there yet,
// until the next layout (layOutAppendedRows, or one the view makes itself),
// which places them all at once.
class TrafficTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit TrafficTree(QWidget* parent = nullptr);

    // Whether top-level rows were appended since the last layout.
    bool hasAppendedRows() const { return laidOutRows_ < topLevelItemCount(); }
    // Lays out every row, so that the appended ones show.
    void layOutAppendedRows() { doItemsLayout(); }

    // QTreeView:
    void doItemsLayout() override;
    void reset() override;

protected:
    // QTreeView:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // Whether the node's top-level row has been laid out. The view looks for
    // a row it has not laid out through all the rows it has, so changes under
    // an appended row are left to the layout that places it.
    bool isLaidOut(const QModelIndex& index) const;

    int laidOutRows_ = 0;
};
