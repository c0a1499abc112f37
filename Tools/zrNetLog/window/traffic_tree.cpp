#include "window/traffic_tree.h"

TrafficTree::TrafficTree(QWidget* parent) : QTreeWidget(parent) {}

void TrafficTree::doItemsLayout() {
    QTreeWidget::doItemsLayout();
    laidOutRows_ = topLevelItemCount();
}

void TrafficTree::reset() {
    laidOutRows_ = 0;
    QTreeWidget::reset();
}

bool TrafficTree::isLaidOut(const QModelIndex& index) const {
    QModelIndex top = index;
    while (top.parent().isValid()) top = top.parent();
    return top.row() < laidOutRows_;
}

void TrafficTree::rowsInserted(const QModelIndex& parent, int start, int end) {
    // Top-level rows are only ever appended: the rows laid out keep their places.
    if (parent.isValid() && isLaidOut(parent))
        QTreeWidget::rowsInserted(parent, start, end);
    else
        QAbstractItemView::rowsInserted(parent, start, end);
}

void TrafficTree::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The view lays out all rows again after a removal; until then none counts as placed.
    if (!parent.isValid()) laidOutRows_ = 0;
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

void TrafficTree::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    if (topLeft.isValid() && !isLaidOut(topLeft)) return;
    QTreeWidget::dataChanged(topLeft, bottomRight, roles);
}
