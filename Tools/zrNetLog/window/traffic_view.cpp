/*
 * Shows a source's messages as a tree in rows of one height, where the scroll bar's value is the
 * number of the first visible row. rows_ maps row numbers to messages and nodes, and lookOf turns
 * a row into the look that painting, keys and the mouse work from. A message's tree may come late:
 * the operation that needs it then leaves a step in pending_, and onTreeReady runs the steps when
 * the tree is there, often by calling the same operation again. Whatever changes the rows ends in
 * rowsChanged, which sets the scroll range anew and repaints.
 */
#include "window/traffic_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// How long an operation that needs a message's tree waits for the source
// before it shows the placeholder and goes on: a usual message decodes well
// within it, so that it opens at once.
constexpr int kTreeWaitMs = 40;
// Space above and below the tallest font's line.
constexpr int kRowMarginPx = 1;
constexpr int kDefaultIndentationPx = 20;

QString placeholderText() { return QStringLiteral("Decoding\u2026"); }

}  // namespace

TrafficView::TrafficView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Texts are elided at the right edge instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The bar counts rows, not pixels, so one step is one line.
    verticalScrollBar()->setSingleStep(1);
    // Has to come before updateScrollBar, which divides by the row height set here.
    updateMetrics();
    updateScrollBar();
}

TrafficView::~TrafficView() = default;

// Accepts null, which leaves the view empty. The old source is disconnected first, so that none of
// its signals reaches the state set up for the new one.
void TrafficView::setSource(TrafficSource* source) {
    if (source_ != nullptr) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    resetState();
    if (source != nullptr) {
        rows_.setMessageCount(source->messageCount());
        connect(source, &TrafficSource::messagesAppended, this, &TrafficView::onMessagesAppended);
        connect(source, &TrafficSource::messagesCleared, this, &TrafficView::onMessagesCleared);
        connect(source, &TrafficSource::treeReady, this, &TrafficView::onTreeReady);
        connect(source, &TrafficSource::treeChanged, this, &TrafficView::refreshTree);
        // A source that goes away is treated like a clear: rows, waiting steps and the current
        // node go with it.
        connect(source, &QObject::destroyed, this, &TrafficView::onMessagesCleared);
    }
    rowsChanged();
}

// Does not repaint by itself; callers follow with rowsChanged. The signal comes last, when a
// listener that asks the view already finds it empty.
void TrafficView::resetState() {
    rows_.clear();
    pending_.clear();
    arrivedTree_.reset();
    currentTree_.reset();
    const bool hadCurrent = current_.has_value();
    current_.reset();
    showWhetherWaiting();
    updateScrollBar();
    verticalScrollBar()->setValue(0);
    if (hadCurrent) emit currentNodeChanged();
}

void TrafficView::onMessagesAppended() {
    rows_.setMessageCount(source_->messageCount());
    rowsChanged();
}

void TrafficView::onMessagesCleared() {
    resetState();
    rowsChanged();
}

// Finishes what waited for the message's tree, with the tree at hand as if
// held meanwhile.
void TrafficView::onTreeReady(uint64_t message) {
    // Nobody waits when the message was never asked for or when its steps were dropped by a
    // collapse or a change of the current message.
    const auto waiting = pending_.find(message);
    if (waiting == pending_.end() || source_ == nullptr) return;
    std::shared_ptr<const DisplayTree> tree = source_->tree(message, 0);
    // Not at hand after all: the source reports it again when it is.
    if (tree == nullptr) return;
    // heldTree finds the tree through these two members, so a step that repeats its operation gets
    // it at once instead of waiting again.
    arrivedMessage_ = message;
    arrivedTree_ = std::make_shared<const MessageTree>(std::move(tree));
    // The steps are moved out and the entry erased before they run, because they may call
    // treeOrWait or dropWaiting, which change pending_ themselves.
    const std::vector<PendingStep> steps = std::move(waiting->second);
    pending_.erase(waiting);
    // The user may have scrolled on meanwhile: lines that now open above the
    // view do not push what it shows away, unless a step scrolls itself.
    const std::optional<NodeRef> firstShown = nodeAtRow(firstVisibleRow());
    // If this number has grown after the steps, one of them chose the position itself, and the
    // correction below must not undo it.
    const uint64_t scrollsBefore = scrollsToRows_;
    for (const PendingStep& step : steps) step.finish();
    // The tree now lives on only where a step put it, in rows_ or as the current message's tree.
    arrivedTree_.reset();
    showWhetherWaiting();
    rowsChanged();
    // Say row 50 was on top and a message above it opens, its one placeholder giving way to 20
    // lines: the same node is now at row 69, and the view moves there. This follows rowsChanged,
    // since the bar would cut the value off at its old maximum. A placeholder on top has no node,
    // and then nothing is corrected.
    if (firstShown && scrollsToRows_ == scrollsBefore)
        if (const std::optional<uint64_t> row = rows_.rowOf(*firstShown)) scrollToFirstRow(*row);
}

std::vector<std::pair<uint64_t, std::shared_ptr<const MessageTree>>> TrafficView::heldTrees() const {
    std::vector<std::pair<uint64_t, std::shared_ptr<const MessageTree>>> held;
    for (const uint64_t message : rows_.expandedMessages())
        if (auto tree = rows_.treeOf(message)) held.emplace_back(message, std::move(tree));
    // The current message's tree is added only when rows_ does not hold one for it, so no message
    // is listed twice.
    if (current_ && currentTree_ != nullptr && rows_.treeOf(current_->message) == nullptr)
        held.emplace_back(current_->message, currentTree_);
    return held;
}

// Replaces a tree that the view holds by the source's present one; a message without a held tree
// needs nothing. If the source has none within the wait, the old tree stays in use.
void TrafficView::refreshTree(uint64_t message) {
    if (source_ == nullptr || !isMessage(message)) return;
    const bool expanded = rows_.treeOf(message) != nullptr;
    const bool current = current_ && current_->message == message && currentTree_ != nullptr;
    if (!expanded && !current) return;
    std::shared_ptr<const DisplayTree> tree = source_->tree(message, kTreeWaitMs);
    if (tree == nullptr) return;
    const auto fresh = std::make_shared<const MessageTree>(std::move(tree));
    // Rows and current node share the one new object, so both speak of the same nodes.
    if (expanded) rows_.expand(message, fresh);
    if (current) currentTree_ = fresh;
    rowsChanged();
}

bool TrafficView::messageHasChildren(uint64_t message) const {
    return source_ != nullptr && isMessage(message) && source_->topLine(message).hasChildren;
}

std::shared_ptr<const MessageTree> TrafficView::heldTree(uint64_t message) const {
    if (auto tree = rows_.treeOf(message)) return tree;
    if (current_ && current_->message == message && currentTree_ != nullptr) return currentTree_;
    if (arrivedTree_ != nullptr && arrivedMessage_ == message) return arrivedTree_;
    return nullptr;
}

// Returns the tree if it is held or comes within kTreeWaitMs, and then finish is not called: the
// caller goes on by itself. Otherwise it returns null and finish runs from onTreeReady. The
// returned tree is not stored here, so the caller has to keep it. Without a source it returns null
// and finish is dropped.
std::shared_ptr<const MessageTree> TrafficView::treeOrWait(uint64_t message, Wait wait,
                                                           std::function<void()> finish) {
    if (auto tree = heldTree(message)) return tree;
    if (source_ == nullptr) return nullptr;
    const auto waiting = pending_.find(message);
    // Its decoding runs already; the source reports it.
    if (waiting != pending_.end()) {
        waiting->second.push_back({wait, std::move(finish)});
        return nullptr;
    }
    if (std::shared_ptr<const DisplayTree> tree = source_->tree(message, kTreeWaitMs))
        return std::make_shared<const MessageTree>(std::move(tree));
    // The kind of wait is stored with the step, so that dropWaiting can later take back just the
    // steps a user action made pointless.
    pending_[message].push_back({wait, std::move(finish)});
    showWhetherWaiting();
    return nullptr;
}

// True means that the message is open with its tree, so the caller may read rows_.treeOf at once.
// False means either that there is nothing to open or that finish will follow when the tree
// arrives.
bool TrafficView::expandMessage(uint64_t message, std::function<void()> finish) {
    if (!messageHasChildren(message)) return false;
    if (rows_.treeOf(message) != nullptr) return true;
    std::shared_ptr<const MessageTree> tree = treeOrWait(message, Wait::Opening, std::move(finish));
    // Called with a null tree as well: the message then counts as open and shows the placeholder
    // until the step calls again with the tree held.
    rows_.expand(message, tree);
    // Keeps the current message on the same tree object as its rows.
    if (tree != nullptr && current_ && current_->message == message) currentTree_ = tree;
    return tree != nullptr;
}

// Opens whatever hides the node. A top line is in the rows in any case and needs nothing. After
// false the node has no row yet, and finish is expected to repeat the caller's whole operation.
bool TrafficView::revealNode(NodeRef node, std::function<void()> finish) {
    if (node.node == 0) return true;
    if (!expandMessage(node.message, std::move(finish))) return false;
    std::vector<uint32_t> ancestors;
    // A node that the tree does not know leaves the ancestors closed, and the result is still
    // true; callers look up the row afterwards and cope with there being none.
    if (rows_.treeOf(node.message)->nodeAt(node.node, &ancestors) != nullptr) rows_.expandNodes(node.message, ancestors);
    return true;
}

// Removes the steps that the predicate picks, then each message left without steps, so that
// onTreeReady ignores its tree. The loop advances with the iterator erase returns, as the erased
// one is no longer valid.
void TrafficView::dropWaiting(std::function<bool(uint64_t message, Wait wait)> drop) {
    for (auto waiting = pending_.begin(); waiting != pending_.end();) {
        std::vector<PendingStep>& steps = waiting->second;
        const uint64_t message = waiting->first;
        steps.erase(std::remove_if(steps.begin(), steps.end(),
                                   [&](const PendingStep& step) { return drop(message, step.wait); }),
                    steps.end());
        waiting = steps.empty() ? pending_.erase(waiting) : std::next(waiting);
    }
    showWhetherWaiting();
}

// The busy cursor stands for a pending_ that is not empty, so this has to follow each change of
// that map.
void TrafficView::showWhetherWaiting() {
    if (pending_.empty())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(Qt::BusyCursor);
}

void TrafficView::setCurrentNode(NodeRef node) {
    if (!isMessage(node.message) || current_ == node) return;
    if (!current_ || current_->message != node.message) {
        if (current_) {
            const uint64_t left = current_->message;
            // Only steps that hold a tree for the message being left are dropped. An expansion the
            // user asked for there still happens when its tree comes.
            dropWaiting([left](uint64_t message, Wait wait) { return message == left && wait == Wait::Holding; });
        }
        // Null if the message is closed or still waits for its tree; the lines below then fetch it
        // if the node needs one.
        currentTree_ = rows_.treeOf(node.message);
    }
    current_ = node;
    // A node below a top line is known by its tree; a top line needs none.
    if (node.node != 0 && currentTree_ == nullptr) {
        const uint64_t message = node.message;
        currentTree_ = treeOrWait(message, Wait::Holding, [this, message] {
            // Checked again on arrival, since the current line may have moved on or got its tree
            // by another way meanwhile.
            if (current_ && current_->message == message && currentTree_ == nullptr) currentTree_ = heldTree(message);
        });
    }
    // The rows themselves are unchanged, so a repaint is enough and the scroll range stays.
    viewport()->update();
    emit currentNodeChanged();
}

// Opening a top line may have to wait for the tree, and the step then repeats this call. A node
// below a top line is only marked in rows_.
void TrafficView::setExpanded(NodeRef node, bool expanded) {
    if (!isMessage(node.message)) return;
    if (node.node != 0) {
        rows_.setNodeExpanded(node, expanded);
    } else if (expanded) {
        expandMessage(node.message, [this, node] { setExpanded(node, true); });
    } else {
        rows_.collapse(node.message);
        // Without this, a tree arriving after the collapse would open the message again.
        dropWaiting([node](uint64_t message, Wait wait) { return message == node.message && wait == Wait::Opening; });
    }
    rowsChanged();
}

bool TrafficView::isExpanded(NodeRef node) const { return rows_.isExpanded(node); }

void TrafficView::expandAncestors(NodeRef node) {
    if (!isMessage(node.message)) return;
    revealNode(node, [this, node] { expandAncestors(node); });
    rowsChanged();
}

// For a top line the message has to open first. For a node below one only the tree is needed, and
// the wait is of the kind Expanding: closing the message leaves such a step alone, collapseAll
// drops it.
void TrafficView::expandAllBelow(NodeRef node) {
    if (!isMessage(node.message)) return;
    auto again = [this, node] { expandAllBelow(node); };
    std::shared_ptr<const MessageTree> tree;
    if (node.node == 0) {
        if (expandMessage(node.message, again)) tree = rows_.treeOf(node.message);
    } else {
        tree = treeOrWait(node.message, Wait::Expanding, again);
    }
    if (tree != nullptr) rows_.expandSubtree(node, *tree);
    rowsChanged();
}

void TrafficView::collapseAll() {
    rows_.collapseAll();
    // Steps that hold the current message's tree stay, because currentRow needs that tree to find
    // the nearest shown ancestor of a hidden node.
    dropWaiting([](uint64_t, Wait wait) { return wait != Wait::Holding; });
    rowsChanged();
}

void TrafficView::scrollToNode(NodeRef node, Placement placement) {
    if (!isMessage(node.message)) return;
    const bool revealed = revealNode(node, [this, node, placement] { scrollToNode(node, placement); });
    // Before the scrolling, so that the range covers the lines just opened. If the node is not
    // revealed yet, the step repeats the call with the same placement.
    rowsChanged();
    if (!revealed) return;
    if (const std::optional<uint64_t> row = rows_.rowOf(node)) scrollToRow(*row, placement);
}

void TrafficView::scrollToBottom() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

// With all rows on one page both values are 0, so a view that needs no scrolling counts as being
// at the bottom.
bool TrafficView::isAtBottom() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

QString TrafficView::rowText(uint64_t row) const { return lookOf(row).text; }

// Empty for a row past the end and for a placeholder, which belongs to no node; callers rely on
// this to skip it.
std::optional<NodeRef> TrafficView::nodeAtRow(uint64_t row) const {
    if (row >= rowCount()) return std::nullopt;
    const TrafficRows::Place place = rows_.place(row);
    if (place.isTopLine()) return NodeRef{place.message, 0};
    if (place.isPlaceholder()) return std::nullopt;
    return NodeRef{place.message, place.shownNode().index};
}

uint64_t TrafficView::firstVisibleRow() const { return uint64_t(verticalScrollBar()->value()); }

// At least 1, so that a viewport lower than one row still gives the paging and scrolling
// arithmetic a page.
int TrafficView::rowsPerPage() const { return std::max(1, viewport()->height() / rowHeight_); }

QRect TrafficView::rowRect(uint64_t row) const {
    // Worked out in 64 bits, since a far row times the height does not fit an int; the clamp to
    // half the int range leaves room for adding the rectangle's size. With row 3, first row 5 and
    // height 18, y is -36.
    const int64_t y = (int64_t(row) - int64_t(firstVisibleRow())) * rowHeight_;
    return QRect(0, int(std::clamp<int64_t>(y, INT_MIN / 2, INT_MAX / 2)), viewport()->width(), rowHeight_);
}

void TrafficView::rowsChanged() {
    updateScrollBar();
    viewport()->update();
}

void TrafficView::updateScrollBar() {
    const uint64_t rows = rowCount();
    const int page = rowsPerPage();
    // The highest row that may be on top: 100 rows and a page of 30 give 70, and 30 rows or fewer
    // give 0.
    const uint64_t last = rows > uint64_t(page) ? rows - uint64_t(page) : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(page);
    bar->setRange(0, int(std::min<uint64_t>(last, INT_MAX)));
}

// Derives fonts, row height and indentation from the widget's font and style. It has to run again
// when either changes, as paintRow, rowAt and rowsPerPage all calculate with the results.
void TrafficView::updateMetrics() {
    boldFont_ = font();
    boldFont_.setBold(true);
    // Where the family is missing (Linux, Wine), another fixed-pitch font
    // stands in rather than the system's proportional one.
    fixedFont_ = QFont();
    fixedFont_.setFamilies({QString::fromLatin1(kFixedPitchFamily), QStringLiteral("Consolas"),
                            QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    fixedFont_.setStyleHint(QFont::TypeWriter);
    fixedFont_.setFixedPitch(true);
    // A font sized in pixels reports a point size of -1, so the size is carried over in the unit
    // it was given in.
    if (font().pointSizeF() > 0)
        fixedFont_.setPointSizeF(font().pointSizeF());
    else
        fixedFont_.setPixelSize(font().pixelSize());
    fixedBoldFont_ = fixedFont_;
    fixedBoldFont_.setBold(true);
    placeholderFont_ = font();
    placeholderFont_.setItalic(true);
    int textHeight = 0;
    // One height for all rows is what lets a row be found by a plain division, so the tallest of
    // the fonts decides. A text height of 16 makes rows of 18.
    for (const QFont& rowFont : {font(), boldFont_, fixedFont_, fixedBoldFont_, placeholderFont_})
        textHeight = std::max(textHeight, QFontMetrics(rowFont).height());
    rowHeight_ = textHeight + 2 * kRowMarginPx;
    const int styleIndentation = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
    // The fallback also keeps the value above zero, as paintRow divides by it.
    indentation_ = styleIndentation > 0 ? styleIndentation : kDefaultIndentationPx;
}

// With a page of 30 and row 100 on top, centring row 200 puts row 185 on top. Making a row visible
// moves as little as possible: row 90 comes to the top, row 130 to the last line with 101 on top,
// and row 110 moves nothing.
void TrafficView::scrollToRow(uint64_t row, Placement placement) {
    const auto page = uint64_t(rowsPerPage());
    const uint64_t first = firstVisibleRow();
    uint64_t wanted = first;
    if (placement == Placement::Centre)
        wanted = row > page / 2 ? row - page / 2 : 0;
    else if (row < first)
        wanted = row;
    else if (row >= first + page)
        wanted = row - page + 1;
    // Counted even if the position stays the same, because onTreeReady needs to know that a step
    // settled the position, not whether it moved.
    ++scrollsToRows_;
    scrollToFirstRow(wanted);
}

void TrafficView::scrollToFirstRow(uint64_t row) { verticalScrollBar()->setValue(int(std::min<uint64_t>(row, INT_MAX))); }

std::optional<uint64_t> TrafficView::rowAt(int y) const {
    // A position above the viewport has to be turned away first: division rounds towards zero, so
    // y = -5 would pass as the first visible row.
    if (y < 0) return std::nullopt;
    const uint64_t row = firstVisibleRow() + uint64_t(y / rowHeight_);
    if (row >= rowCount()) return std::nullopt;
    return row;
}

// The current node may be hidden below a closed one. The search then goes from its nearest
// ancestor outwards, and the message's top line is the last resort, also when no tree is held.
std::optional<uint64_t> TrafficView::currentRow() const {
    if (!current_) return std::nullopt;
    if (const std::optional<uint64_t> row = rows_.rowOf(*current_)) return row;
    std::vector<uint32_t> ancestors;
    if (currentTree_ != nullptr && currentTree_->nodeAt(current_->node, &ancestors) != nullptr)
        for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor)
            if (const std::optional<uint64_t> row = rows_.rowOf({current_->message, *ancestor})) return row;
    return rows_.rowOfMessage(current_->message);
}

// Accepts rows past the end, so callers can add a line or a page without checking. The direction
// matters only when the target is a placeholder.
void TrafficView::moveCurrentTo(uint64_t row, int direction) {
    const uint64_t count = rowCount();
    if (count == 0) return;
    row = std::min(row, count - 1);
    // A placeholder stands alone below its message's top line.
    if (!nodeAtRow(row)) row = direction > 0 && row + 1 < count ? row + 1 : row - 1;
    if (const std::optional<NodeRef> node = nodeAtRow(row)) {
        setCurrentNode(*node);
        scrollToRow(row, Placement::EnsureVisible);
    }
}

// Empty for a top line. Without a tree, or with a node it does not know, the message's top line
// stands in; otherwise the last ancestor is the direct parent.
std::optional<NodeRef> TrafficView::parentOf(NodeRef node) const {
    if (node.node == 0) return std::nullopt;
    std::vector<uint32_t> ancestors;
    const std::shared_ptr<const MessageTree> tree = heldTree(node.message);
    if (tree == nullptr || tree->nodeAt(node.node, &ancestors) == nullptr) return NodeRef{node.message, 0};
    return NodeRef{node.message, ancestors.back()};
}

// The indicator takes up the one indentation step before the text: at depth 2 with an indentation
// of 20 it covers x from 40 to 59.
bool TrafficView::isOnBranchIndicator(const RowLook& look, const QPoint& position) const {
    const int left = int(look.depth) * indentation_;
    return look.hasChildren && position.x() >= left && position.x() < left + indentation_;
}

void TrafficView::toggleExpanded(const RowLook& look) {
    // A placeholder has no node and a leaf no children, so neither does anything here.
    if (look.node && look.hasChildren) setExpanded(*look.node, !look.expanded);
}

void TrafficView::keyPressEvent(QKeyEvent* event) {
    const uint64_t count = rowCount();
    const std::optional<uint64_t> row = currentRow();
    const auto page = uint64_t(rowsPerPage());
    // Expansion keys act on the current line, or on its nearest shown ancestor while it is hidden.
    const RowLook look = row ? lookOf(*row) : RowLook();
    switch (event->key()) {
    case Qt::Key_Up:
        // With no current line, the movement keys other than End start at the first row.
        moveCurrentTo(row && *row > 0 ? *row - 1 : 0, -1);
        break;
    case Qt::Key_Down:
        moveCurrentTo(row ? *row + 1 : 0, +1);
        break;
    case Qt::Key_PageUp:
        moveCurrentTo(row && *row > page ? *row - page : 0, -1);
        break;
    case Qt::Key_PageDown:
        moveCurrentTo(row ? *row + page : 0, +1);
        break;
    case Qt::Key_Home:
        moveCurrentTo(0, +1);
        break;
    case Qt::Key_End:
        if (count > 0) moveCurrentTo(count - 1, -1);
        break;
    case Qt::Key_Left:
        // An open line is closed first; only the next press goes to the parent. On a closed top
        // line there is no parent and nothing happens.
        if (look.hasChildren && look.expanded) {
            toggleExpanded(look);
        } else if (look.node) {
            if (const std::optional<NodeRef> parent = parentOf(*look.node))
                if (const std::optional<uint64_t> parentRow = rows_.rowOf(*parent)) moveCurrentTo(*parentRow, -1);
        }
        break;
    case Qt::Key_Right:
        if (!look.hasChildren) break;
        // The first press opens, the next one steps to the first child. While a placeholder stands
        // there the current line stays, rather than jumping to the next message. row has a value
        // here, as a default look has no children.
        if (!look.expanded)
            toggleExpanded(look);
        else if (nodeAtRow(*row + 1))
            moveCurrentTo(*row + 1, +1);
        break;
    case Qt::Key_Plus:
        if (look.node) setExpanded(*look.node, true);
        break;
    case Qt::Key_Minus:
        if (look.node) setExpanded(*look.node, false);
        break;
    case Qt::Key_Asterisk:
        if (look.node) expandAllBelow(*look.node);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (look.node) emit nodeActivated(*look.node);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Leaves before accept(), so that the base class decides about keys not handled here.
        return;
    }
    event->accept();
}

void TrafficView::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const std::optional<uint64_t> row = rowAt(position.y());
    if (!row) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const RowLook look = lookOf(*row);
    // A left press on the indicator toggles without changing the current line. A press on a
    // placeholder falls through both branches and is merely accepted.
    if (event->button() == Qt::LeftButton && isOnBranchIndicator(look, position)) {
        toggleExpanded(look);
    } else if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && look.node) {
        // A right click makes the line current before its context menu shows.
        setCurrentNode(*look.node);
        scrollToRow(*row, Placement::EnsureVisible);
    }
    event->accept();
}

// The press did all a click does.
void TrafficView::mouseReleaseEvent(QMouseEvent* event) {
    if (rowAt(event->position().toPoint().y()))
        event->accept();
    else
        QAbstractScrollArea::mouseReleaseEvent(event);
}

void TrafficView::mouseDoubleClickEvent(QMouseEvent* event) {
    const std::optional<uint64_t> row = rowAt(event->position().toPoint().y());
    if (!row || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // On the branch indicator, the second click toggles again, as a press does.
    const RowLook look = lookOf(*row);
    // Qt delivers the second press of a double click as this event. On the text the first press
    // only made the line current, so this is the one toggle; activation follows wherever on the
    // line the click was.
    toggleExpanded(look);
    if (look.node) emit nodeActivated(*look.node);
    event->accept();
}

void TrafficView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page depends on the viewport's height, and with it the last row that may be on top.
    updateScrollBar();
}

void TrafficView::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // A new row height changes how many rows fit, so the metrics come before rowsChanged works
        // out the range.
        updateMetrics();
        rowsChanged();
        break;
    case QEvent::ActivationChange:
        viewport()->update();
        break;
    default:
        break;
    }
    QAbstractScrollArea::changeEvent(event);
}

// The current line's highlight follows the focus, as in item views.
void TrafficView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TrafficView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// No pixels are moved: all is drawn anew from the new first row, which costs only the rows in
// view.
void TrafficView::scrollContentsBy(int, int) { viewport()->update(); }

// Collects all that painting and input need to know about one row. A row past the end gives a
// default look, and a placeholder gives text without a node; callers test node before acting on
// the line.
TrafficView::RowLook TrafficView::lookOf(uint64_t row) const {
    RowLook look;
    if (source_ == nullptr || row >= rowCount()) return look;
    const TrafficRows::Place place = rows_.place(row);
    // Top lines are siblings of each other, so this decides whether the line at level 0 goes on
    // below the message.
    const bool messageFollows = place.message + 1 < rows_.messageCount();
    if (place.isTopLine()) {
        const TopLine top = source_->topLine(place.message);
        look.node = NodeRef{place.message, 0};
        look.text = top.text;
        if (top.hasForeground) look.foreground = top.foreground;
        look.bold = top.bold;
        look.fixedPitch = top.fixedPitch;
        look.hasChildren = top.hasChildren;
        look.expanded = top.hasChildren && place.state != nullptr && place.state->expanded;
        look.hasSiblingBelow = messageFollows;
        return look;
    }
    look.depth = 1;
    // Entry 0 stands for the message's top line; deeper levels are added further down for real
    // nodes.
    look.ancestorHasSiblingBelow.push_back(messageFollows);
    if (place.isPlaceholder()) {
        look.text = placeholderText();
        return look;
    }
    const ShownNode& shown = place.shownNode();
    const DisplayNode& node = *shown.node;
    look.node = NodeRef{place.message, shown.index};
    look.text = node.text();
    if (node.hasForeground()) look.foreground = node.foreground();
    look.bold = node.isBold();
    look.fixedPitch = node.isFixedPitch();
    look.italic = node.isItalic();
    look.depth = shown.depth;
    look.hasChildren = node.firstChild() != nullptr;
    look.expanded = look.hasChildren && rows_.isExpanded(*look.node);
    look.hasSiblingBelow = node.nextSibling() != nullptr;
    // Makes room for one entry per level above the node and keeps entry 0.
    look.ancestorHasSiblingBelow.resize(shown.depth);
    // Walks from the parent outwards. At depth 3 the parent fills level 2 and its parent level 1,
    // and the loop ends before level 0. This relies on shown nodes having a depth of at least 1.
    uint32_t level = shown.depth - 1;
    for (const DisplayNode* ancestor = node.parent(); level >= 1; ancestor = ancestor->parent(), --level)
        look.ancestorHasSiblingBelow[level] = ancestor->nextSibling() != nullptr;
    return look;
}

QFont TrafficView::fontOf(const RowLook& look) const {
    // Lines the viewer computed are italic, as the placeholder is.
    if (!look.node || look.italic) return placeholderFont_;
    // Reached only by lines that are not italic: italic wins over fixed pitch and bold above.
    if (look.fixedPitch) return look.bold ? fixedBoldFont_ : fixedFont_;
    return look.bold ? boldFont_ : font();
}

void TrafficView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // As an item view sets up its items.
    QStyleOptionViewItem viewOption;
    viewOption.initFrom(this);
    viewOption.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    // Without the focus the current line gets the inactive highlight colour, even if the window
    // itself is active.
    if (!hasFocus()) viewOption.state &= ~QStyle::State_Active;
    viewOption.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
    viewOption.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    viewOption.textElideMode = Qt::ElideRight;
    viewOption.viewItemPosition = QStyleOptionViewItem::OnlyOne;

    const QRect area = event->rect();
    const uint64_t first = firstVisibleRow();
    const uint64_t count = rowCount();
    // Starts at the boundary of the row that the exposed area cuts into, so that rows are drawn
    // whole: with a top of 50 and rows of 18, y starts at 36. Below the last row nothing is drawn.
    for (int y = std::max(0, area.top() / rowHeight_ * rowHeight_); y <= area.bottom(); y += rowHeight_) {
        const uint64_t row = first + uint64_t(y / rowHeight_);
        if (row >= count) break;
        paintRow(painter, row, viewOption);
    }
}

void TrafficView::paintRow(QPainter& painter, uint64_t row, const QStyleOptionViewItem& viewOption) {
    const RowLook look = lookOf(row);
    const int y = rowRect(row).top();
    const bool isCurrent = look.node && current_ && *look.node == *current_;
    QStyleOptionViewItem option = viewOption;
    // Set before the branch area is drawn, so that the highlight can cover the indentation as well
    // as the text.
    if (isCurrent) option.state |= QStyle::State_Selected;

    // The branch area: indentation and indicators, drawn as a tree view does.
    const int textLeft = int(std::min<int64_t>(int64_t(look.depth + 1) * indentation_, INT_MAX));
    option.rect = QRect(0, y, textLeft, rowHeight_);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    // Levels beyond the right edge are not drawn: a hostile message nests deeper than any screen is wide.
    const uint32_t lastLevel = std::min(look.depth, uint32_t(viewport()->width() / indentation_ + 1));
    for (uint32_t level = 0; level <= lastLevel; ++level) {
        QStyleOption branch = option;
        branch.rect = QRect(int(level) * indentation_, y, indentation_, rowHeight_);
        // The row's own level gets the indicator and the joint to its text. The levels to the left
        // only carry a vertical line, where the ancestor at that level has a sibling further down.
        if (level == look.depth) {
            branch.state |= QStyle::State_Item;
            if (look.hasSiblingBelow) branch.state |= QStyle::State_Sibling;
            if (look.hasChildren) branch.state |= QStyle::State_Children;
            if (look.expanded) branch.state |= QStyle::State_Open;
        } else if (look.ancestorHasSiblingBelow[level]) {
            branch.state |= QStyle::State_Sibling;
        }
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, this);
    }

    // A node nested so deeply that its text would start beyond the right edge shows only its
    // branch lines.
    if (textLeft >= viewport()->width()) return;
    option.rect = QRect(textLeft, y, viewport()->width() - textLeft, rowHeight_);
    // Every character takes a pixel at least: a longer text is elided
    // whatever follows, and laying out all of a node of hundreds of megabytes
    // (a blob's dump) would hold the window for seconds.
    qsizetype shownLength = std::min<qsizetype>(look.text.size(), qsizetype(option.rect.width()) + 1);
    // The cut may fall between the two halves of a character outside the basic plane; half of one
    // would show as a broken glyph, so it is left out.
    if (shownLength < look.text.size() && shownLength > 0 && look.text.at(shownLength - 1).isHighSurrogate())
        --shownLength;
    // For a text area 300 pixels wide at most 301 code units are kept. That is still more than
    // fits, so a shortened text ends in the ellipsis as the full one would.
    option.text = look.text.left(shownLength);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.font = fontOf(look);
    option.fontMetrics = QFontMetrics(option.font);
    if (!look.node)
        option.palette.setBrush(QPalette::Text, option.palette.brush(QPalette::PlaceholderText));
    else if (look.foreground)
        option.palette.setBrush(QPalette::Text, QColor(QRgb(*look.foreground)));
    // Set only now, after the branch area was drawn, so that the focus mark belongs to the text
    // part alone.
    if (isCurrent && hasFocus()) option.state |= QStyle::State_HasFocus;
    // Drawn a second time because option.rect now covers the text part; the first call filled only
    // the branch area.
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
}
