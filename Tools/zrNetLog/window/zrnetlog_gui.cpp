/*
 * Runs the main window of the log viewer and turns buttons, menus, keys and dropped files into
 * background work: capturing, loading, searching, filtering and exporting. Decoded messages go
 * from the live capture or a file load into model_, through displayed_, which applies the display
 * filter, to view_. Decoder threads only call noteNewEntries; addNodes then moves what is ready
 * into the model on the window's thread. A message has two numbers, its index in the model and its
 * position among the shown ones, and displayed_ converts between them. File choosers and message
 * boxes run event loops of their own, so closing_ and the job pointers may change while one is
 * open.
 */
#include "window/zrnetlog_gui.h"

#include "capture/capture_files.h"
#include "capture/log_file_open.h"
#include "capture/pipe_thread.h"
#include "analysis/display_filter.h"
#include "analysis/log_inputs.h"
#include "analysis/tree_writer.h"
#include "window/client_path_completer.h"
#include "window/displayed_messages.h"
#include "window/message_export.h"
#include "window/freed_memory.h"
#include "window/capture_decoding.h"
#include "window/log_load.h"
#include "window/statistics_window.h"
#include "window/traffic_model.h"
#include "window/traffic_view.h"
#include "window/tree_search.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// The one capture thread of the process, created by the first launch.
PipeThread* gCaptureThread = nullptr;

// What the decoders have decoded is shown this often at most: often enough to
// look live, seldom enough that a flood costs the window little.
constexpr int kCollectIntervalMs = 50;
// Progress dialogs are brought up to date this often.
constexpr int kProgressIntervalMs = 100;
// How long the window waits for a tree before it shows that it is busy; a
// message of ordinary size is decoded in far less.
constexpr int kTreeWaitMs = 40;

// The error background of both the search field and the filter bar.
const QColor kNotFoundColour(255, 204, 204);
const QColor kFilterErrorColour(176, 0, 0);

// The Recent menu's length.
constexpr int kRecentEntries = 10;

// The client path, the window's geometry and the Recent list all live in this one store, so
// changing either name here would lose all three.
QSettings viewerSettings() { return QSettings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog")); }

// Lays the widgets out from left to right, the first in column 0, and makes the new row their
// parent. The row itself has no parent yet: the caller must add it to a layout. createWidgets
// relies on the row's layout being a QGridLayout.
QWidget* rowOf(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    int column = 0;
    for (QWidget* widget : widgets) layout->addWidget(widget, 0, column++);
    return row;
}

// Blocks until the box is dismissed, but in a nested event loop: timers fire and queued calls run
// meanwhile, so a caller must not assume that load_, export_ or closing_ are as they were before
// the call.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QString& details) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setInformativeText(details);
    box.exec();
}

}  // namespace

// The order matters: displayed_ and live_ are built on the model, the connections need the widgets
// and actions to exist, and readSettings fills the client path and the Recent menu, which
// createWidgets and createMenus make.
zrNetLogGUI::zrNetLogGUI(QWidget* parent)
    : QMainWindow(parent),
      loadProgress_(this, kProgressIntervalMs),
      searchProgress_(this, kProgressIntervalMs),
      filterProgress_(this, kProgressIntervalMs),
      exportProgress_(this, kProgressIntervalMs) {
    // The choosers are members so that the setters can replace the dialogs. An empty path means
    // that nothing was chosen, and the callers then do nothing.
    chooseFile_ = [](QWidget* owner, const QString& title) {
        return QFileDialog::getOpenFileName(owner, title, QString(), QString());
    };
    chooseFolder_ = [](QWidget* owner, const QString& title) {
        return QFileDialog::getExistingDirectory(owner, title, QString());
    };
    chooseExport_ = [](QWidget* owner, const QString& title, bool& json) {
        const QString text = tr("Text, as zrNetLogDump prints it (*.txt)");
        const QString jsonText = tr("JSON, as zrNetLogDump --json prints it (*.json)");
        QString selected = text;
        const QString path =
            QFileDialog::getSaveFileName(owner, title, QString(), text + QStringLiteral(";;") + jsonText, &selected);
        // Either sign is enough for JSON: "a.json" typed while the text format is selected gives
        // JSON, and so does "a.txt" with the JSON format selected.
        json = selected == jsonText || path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
        return path;
    };
    model_ = new TrafficModel(this);
    displayed_ = new DisplayedMessages(*model_, this);
    // The callback is called on decoder threads, so it may do no more than noteNewEntries does:
    // set an atomic flag and post a call to the window's thread.
    live_ = std::make_unique<CaptureDecoding>(*model_, [this] { noteNewEntries(); });
    createWidgets();
    createMenus();
    createTreeActions();
    createConnections();
    readSettings();
    setAcceptDrops(true);
    updateMessageCount();
}

zrNetLogGUI::~zrNetLogGUI() {
    // It reads the model: it goes first.
    delete statistics_;
    // The capture thread was given *live_ as its sink, so it has to end before live_ is reset
    // below. The jobs are reset here while model_ and displayed_, which they were given by
    // reference, still exist: those are child objects and go only in the base class destructor.
    stopCapture();
    export_.reset();
    search_.reset();
    load_.reset();
    live_.reset();
}

CaptureSink& zrNetLogGUI::captureSink() { return *live_; }

void zrNetLogGUI::setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

void zrNetLogGUI::setFolderChooser(FileChooser chooser) { chooseFolder_ = std::move(chooser); }

void zrNetLogGUI::setExportChooser(ExportChooser chooser) { chooseExport_ = std::move(chooser); }

// A load counts until finishLoad has taken it out of load_, so this stays true after its threads
// are done but before its last messages are in the model.
bool zrNetLogGUI::isDecoding() const { return load_ != nullptr || live_->isDecoding(); }

void zrNetLogGUI::createWidgets() {
    auto* central = new QWidget(this);
    auto* layout = new QGridLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);

    clearButton_ = new QPushButton(tr("&Clear output"));
    searchText_ = new QLineEdit;
    searchText_->installEventFilter(this);
    searchButton_ = new QPushButton(tr("&Search..."));
    autoscroll_ = new QCheckBox(tr("&Autoscroll"));
    autoscroll_->setChecked(true);

    auto* filterLabel = new QLabel(tr("&Filter:"));
    filterText_ = new QLineEdit;
    filterText_->setObjectName(QStringLiteral("filterText"));
    filterText_->setPlaceholderText(tr("e.g. auth and \"Result\" != 0"));
    filterText_->setClearButtonEnabled(true);
    filterText_->installEventFilter(this);
    filterLabel->setBuddy(filterText_);
    filterButton_ = new QPushButton(tr("A&pply"));
    filterStatus_ = new QLabel;
    filterStatus_->setObjectName(QStringLiteral("filterStatus"));
    // Plain text keeps a "<" in a filter's error message from being taken for markup.
    filterStatus_->setTextFormat(Qt::PlainText);

    view_ = new TrafficView;
    // The view is fed by displayed_ and not by the model, so the message number in a NodeRef that
    // comes from it is a shown position. It must go through modelIndexOf before it is used with
    // model_.
    view_->setSource(displayed_);
    view_->installEventFilter(this);

    auto* clientLabel = new QLabel(tr("Velka &Client:"));
    clientPath_ = new QLineEdit;
    clientLabel->setBuddy(clientPath_);
    clientPath_->setCompleter(new ClientPathCompleter(clientProgramFilter(), clientPath_));

    launchButton_ = new QPushButton(tr("&Launch!"));
    loadGateButton_ = new QPushButton(tr("Load GateKeeper Log"));
    loadAuthButton_ = new QPushButton(tr("Load Auth Log"));
    loadGameButton_ = new QPushButton(tr("Load Game Log"));

    // The rows are the window's children in the order of the original
    // layout, the filter bar last, so that the client path's label stays the
    // window's first label.
    layout->addWidget(clearButton_, 0, 0);
    layout->addWidget(rowOf({searchText_, searchButton_, autoscroll_}), 1, 0);
    layout->addWidget(view_, 3, 0);
    layout->addWidget(rowOf({clientLabel, clientPath_}), 4, 0);
    layout->addWidget(launchButton_, 5, 0);
    layout->addWidget(rowOf({loadGateButton_, loadAuthButton_, loadGameButton_}), 6, 0);
    QWidget* filterRow = rowOf({filterLabel, filterText_, filterButton_, filterStatus_});
    // Column 1 is the filter text, which takes the spare width; the status beside it is only as
    // wide as its text needs.
    static_cast<QGridLayout*>(filterRow->layout())->setColumnStretch(1, 1);
    layout->addWidget(filterRow, 2, 0);
    setCentralWidget(central);

    // Single shot: one start leads to one addNodes, and noteNewEntries starts it again for later
    // entries. An idle window therefore has no timer running.
    collectTimer_ = new QTimer(this);
    collectTimer_->setSingleShot(true);
}

void zrNetLogGUI::createMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    openFolderAction_ = file->addAction(tr("Open Capture &Folder..."), this, &zrNetLogGUI::onOpenFolder);
    recentMenu_ = file->addMenu(tr("&Recent"));
    file->addSeparator();
    exportAction_ = file->addAction(tr("&Export Displayed Messages..."), this, &zrNetLogGUI::onExport);
    file->addSeparator();
    // Quitting goes through close(), so closeEvent saves the settings and stops the jobs in this
    // case too.
    quitAction_ = file->addAction(tr("&Quit"), this, &QWidget::close);
    quitAction_->setShortcut(QKeySequence::Quit);

    QMenu* statistics = menuBar()->addMenu(tr("&Statistics"));
    statistics->addAction(tr("&Messages..."), this, [this] { showStatistics(0); });
    statistics->addAction(tr("&I/O Graph..."), this, [this] { showStatistics(1); });
}

// The window is made on first use and kept, so that it is connected once and a later call only
// raises it. Tab 0 is the message statistics; any other value shows the graph.
void zrNetLogGUI::showStatistics(int tab) {
    if (statistics_ == nullptr) {
        statistics_ = new StatisticsWindow(*model_, this);
        connect(statistics_, &StatisticsWindow::filterRequested, this, &zrNetLogGUI::setFilterText);
        connect(statistics_, &StatisticsWindow::messageChosen, this, &zrNetLogGUI::goToMessage);
    }
    statistics_->showTab(tab == 0 ? StatisticsWindow::Tab::Messages : StatisticsWindow::Tab::Graph);
    statistics_->show();
    statistics_->raise();
    statistics_->activateWindow();
}

// For a text that is not empty, setting it only clears an earlier error through textChanged; the
// filter takes effect with the explicit apply.
void zrNetLogGUI::setFilterText(const QString& text) {
    filterText_->setText(text);
    onApplyFilter();
}

// Takes an index in the model. If the filter hides that message, the next shown one is chosen:
// with messages 2, 5 and 9 shown, 6 leads to position 2, which is message 9. For 10 the result is
// 3, the number shown, and the current node stays as it is.
void zrNetLogGUI::goToMessage(uint64_t modelIndex) {
    const uint64_t shown = displayed_->firstShownAtOrAfter(modelIndex);
    if (shown >= displayed_->messageCount()) return;
    view_->setCurrentNode(NodeRef{shown, 0});
    view_->scrollToNode(NodeRef{shown, 0}, TrafficView::Placement::Centre);
}

void zrNetLogGUI::createTreeActions() {
    copyAction_ = new QAction(tr("&Copy"), view_);
    copyAction_->setShortcut(QKeySequence::Copy);
    // The shortcut belongs to the view alone, so that the copy key in the text fields still copies
    // their own selection.
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    expandAllBelowAction_ = new QAction(tr("&Expand all below"), view_);
    collapseAllAction_ = new QAction(tr("C&ollapse all"), view_);
    view_->addActions({copyAction_, expandAllBelowAction_, collapseAllAction_});
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void zrNetLogGUI::createConnections() {
    connect(launchButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLaunch);
    connect(clearButton_, &QPushButton::clicked, this, &zrNetLogGUI::onClear);
    connect(searchButton_, &QPushButton::clicked, this, &zrNetLogGUI::onSearch);
    connect(searchText_, &QLineEdit::returnPressed, this, &zrNetLogGUI::onSearch);
    // The colour of a failed search speaks of the old text, so any edit takes it away.
    connect(searchText_, &QLineEdit::textChanged, this, [this] { showSearchFound(true); });
    connect(filterButton_, &QPushButton::clicked, this, &zrNetLogGUI::onApplyFilter);
    connect(filterText_, &QLineEdit::returnPressed, this, &zrNetLogGUI::onApplyFilter);
    connect(filterText_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // An emptied bar (its clear button, or every character taken away)
        // shows everything again at once.
        if (filterText_->property("hasError").toBool()) clearFilterError();
        // The test for a filter in force keeps edits of an already empty bar from evaluating every
        // message again. Text that is not empty waits for Apply or Enter.
        if (text.trimmed().isEmpty() && displayed_->filter()) onApplyFilter();
    });
    connect(loadGateButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGate);
    connect(loadAuthButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadAuth);
    connect(loadGameButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGame);
    connect(copyAction_, &QAction::triggered, this, &zrNetLogGUI::copySelection);
    connect(expandAllBelowAction_, &QAction::triggered, this, &zrNetLogGUI::expandAllBelow);
    connect(collapseAllAction_, &QAction::triggered, view_, &TrafficView::collapseAll);
    connect(view_, &TrafficView::nodeActivated, this, &zrNetLogGUI::followPairing);
    connect(collectTimer_, &QTimer::timeout, this, &zrNetLogGUI::addNodes);
    // The load is polled: this timer both shows its messages and notices its end. The messages are
    // taken before the test, and finishLoad takes once more what was decoded between the two.
    connect(loadProgress_.timer(), &QTimer::timeout, this, [this] {
        addNodes();
        if (load_ == nullptr) return;
        if (load_->isFinished()) {
            finishLoad();
            return;
        }
        showLoadProgress();
    });
    connect(searchProgress_.timer(), &QTimer::timeout, this, &zrNetLogGUI::showSearchProgress);
    connect(filterProgress_.timer(), &QTimer::timeout, this, &zrNetLogGUI::showFilterProgress);
    // An export is polled as well. A tick after it has been cancelled reaches showExportProgress,
    // which does nothing without an export.
    connect(exportProgress_.timer(), &QTimer::timeout, this, [this] {
        if (export_ != nullptr && export_->isFinished())
            finishExport();
        else
            showExportProgress();
    });
    connect(displayed_, &DisplayedMessages::filterApplied, this, &zrNetLogGUI::finishFilter);
    connect(displayed_, &TrafficSource::messagesAppended, this, &zrNetLogGUI::onShownMessagesAppended);
    connect(displayed_, &TrafficSource::messagesCleared, this, &zrNetLogGUI::updateMessageCount);
    connect(model_, &TrafficSource::messagesAppended, this, &zrNetLogGUI::updateMessageCount);
    // Qt ends the application's event loop by itself when its last window
    // closes, but on a busy machine it was seen not to when the window closed
    // during a load, leaving a process without a window; so the window asks
    // for the end itself (outside the application's loop this does nothing).
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [] { QCoreApplication::quit(); });
    connect(displayed_, &TrafficSource::treeReady, this, [this](uint64_t message) {
        // Only the latest request is kept, and trees become ready for other reasons too, so a tree
        // of another message leaves the request waiting.
        if (!pendingTreeAction_ || pendingTreeAction_->node.message != message) return;
        // The request is moved out before its action runs, so that an action which asks for a tree
        // again can store a new request without it being wiped here.
        const PendingTreeAction pending = std::move(*pendingTreeAction_);
        pendingTreeAction_.reset();
        unsetCursor();
        // The tree has just been reported ready, so it is asked for without waiting; if it is gone
        // again already, the action is dropped.
        if (auto tree = displayed_->tree(message, 0)) pending.action(std::move(tree), pending.node);
    });
}

void zrNetLogGUI::readSettings() {
    QSettings settings = viewerSettings();
    clientPath_->setText(settings.value(QStringLiteral("ClientPath")).toString());
    const QVariant geometry = settings.value(QStringLiteral("Geometry"));
    // Without a stored geometry, as on the first start, the window opens at 512 by 640.
    if (geometry.isValid())
        setGeometry(geometry.toRect());
    else
        resize(512, 640);
    updateRecentMenu();
}

void zrNetLogGUI::writeSettings() {
    QSettings settings = viewerSettings();
    settings.setValue(QStringLiteral("ClientPath"), clientPath_->text());
    settings.setValue(QStringLiteral("Geometry"), geometry());
}

void zrNetLogGUI::onLaunch() {
    if (gCaptureThread == nullptr) {
        // The window becomes the thread's parent, which is how stopCapture later knows whose
        // thread it is. Later launches reuse the thread, and the signal is connected only here, so
        // one signal does not call addNodes several times.
        auto* thread = new PipeThread(this, *live_);
        thread->openLogFiles();
        gCaptureThread = thread;
        connect(thread, &PipeThread::moreLogItemsAreAvailable, this, &zrNetLogGUI::addNodes, Qt::QueuedConnection);
    }
    gCaptureThread->start();
    resetPatcherEvent();

    const QString program = clientPath_->text();
    const QFileInfo client(program);
    // A path with a directory is started as that very file; a bare name is
    // left to the system's program search.
    const bool hasDirectory = program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
    // "C:/Games/client.exe" is started by its full path in C:/Games. A bare "client.exe" is passed
    // on as it is, and its working directory is the viewer's current one, since that is what
    // absolutePath gives for a bare name.
    QProcess::startDetached(hasDirectory ? client.absoluteFilePath() : program, {QStringLiteral("/LocalData")},
                            client.absolutePath());
}

// Messages decoded and not shown yet still appear after the clear, as queued
// records did; the records of the messages cleared are freed.
void zrNetLogGUI::onClear() {
    // Search and export work on the shown messages, and the pending tree request names one by its
    // position; none of them may outlive the clear.
    cancelSearch();
    cancelExport();
    pendingTreeAction_.reset();
    model_->clear();
    // Messages not shown yet still need their records. What the live capture and a running load
    // report as in use is passed to releaseStores, so that only the rest is given up.
    std::vector<std::pair<uint32_t, RecordPosition>> inUse = live_->storesInUse();
    if (load_ != nullptr)
        for (const auto& store : load_->storesInUse()) inUse.push_back(store);
    model_->releaseStores(inUse);
    returnFreedMemory();
}

// A decoder thread has entries to show: they are collected a little later,
// together with whatever follows meanwhile.
void zrNetLogGUI::noteNewEntries() {
    // Called on decoder threads. Only the call that finds the flag clear posts an event, so a
    // thousand new entries in a row put one event in the window's queue and not a thousand.
    if (collectAsked_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the timer is looked at: an entry noted from here on posts
            // again and cannot be missed. A running timer is not restarted, or a steady stream
            // would keep putting off its end. With entries at 0, 10 and 30 ms, it starts once, at
            // 0, and shows all three at about 50 ms.
            collectAsked_ = false;
            if (!collectTimer_->isActive()) collectTimer_->start(kCollectIntervalMs);
        },
        Qt::QueuedConnection);
}

// Runs on the window's thread, the one place where decoded messages enter the model. The collect
// timer, the load's timer, the capture thread's queued signal and finishLoad all lead here. Once
// the window is closing nothing more is added.
void zrNetLogGUI::addNodes() {
    if (gCaptureThread != nullptr) gCaptureThread->signalTaken();
    if (closing_) return;
    live_->showDecoded(*model_);
    if (load_ != nullptr) load_->showDecoded(*model_);
    refreshPairings();
}

// A reply that arrives, or shows, after its request was opened adds its line
// there: the trees held whose pairing has moved on are decoded again.
void zrNetLogGUI::refreshPairings() {
    // The model's kept trees and those the view holds are separate: a tree the model drops lives
    // on in the view through its shared pointer, so the view's trees are checked one by one below.
    model_->dropStalePairingTrees();
    for (const auto& [shown, tree] : view_->heldTrees()) {
        if (tree->top() == nullptr) continue;
        const uint64_t message = displayed_->modelIndexOf(shown);
        if (!model_->pairingIsStale(message, *tree->top())) continue;
        // The model has to forget its tree first; otherwise the refresh could be given the same
        // outdated tree again.
        model_->forgetTree(message);
        view_->refreshTree(shown);
    }
}

void zrNetLogGUI::onShownMessagesAppended() {
    updateMessageCount();
    // While a filter is being applied its matches arrive in portions. Scrolling after each would
    // be wasted, since finishFilter places the view on the message that was current before.
    if (autoscroll_->isChecked() && !filtering_) view_->scrollToBottom();
}

void zrNetLogGUI::updateMessageCount() {
    // The status label also shows the filter's syntax error, which new messages must not
    // overwrite; clearFilterError brings the count back.
    if (filterText_->property("hasError").toBool()) return;
    const uint64_t all = model_->messageCount();
    if (displayed_->filter())
        filterStatus_->setText(tr("%1 of %2 messages").arg(displayed_->messageCount()).arg(all));
    else
        filterStatus_->setText(tr("%1 messages").arg(all));
}

void zrNetLogGUI::onSearch() { search(false); }

// Runs one search at a time, from the current node or, without one, from the top of the first
// message. A second request during a search is ignored, as is one with no messages shown. The
// answer comes to finishSearch through the signal.
void zrNetLogGUI::search(bool backwards) {
    if (search_ != nullptr || displayed_->messageCount() == 0) return;
    const NodeRef start = view_->currentNode().value_or(NodeRef{});
    search_ = std::make_unique<TreeSearch>(*displayed_, TreeSearch::Request{searchText_->text(), backwards, start});
    connect(search_.get(), &TreeSearch::finished, this, &zrNetLogGUI::finishSearch);
    searchProgress_.start();
    search_->start();
}

void zrNetLogGUI::finishSearch(std::optional<NodeRef> found, std::shared_ptr<const DisplayTree> tree) {
    // Called from the search's own signal: it is deleted once that returns.
    search_.release()->deleteLater();
    endSearchProgress();
    if (!found) {
        showSearchFound(false);
        return;
    }
    // The search has already decoded this tree; keeping it spares the view from decoding the
    // message again to open the node's ancestors.
    if (tree != nullptr) displayed_->keepTree(found->message, std::move(tree));
    // The ancestors are opened first, so that the node has a row that can become current and be
    // scrolled to.
    view_->expandAncestors(*found);
    view_->setCurrentNode(*found);
    view_->scrollToNode(*found, TrafficView::Placement::Centre);
    showSearchFound(true);
}

// May be called at any time and does nothing without a search. This is not reached from the
// search's own signal, so the object is destroyed at once, and finishSearch is not called for it.
void zrNetLogGUI::cancelSearch() {
    if (search_ == nullptr) return;
    search_.reset();
    endSearchProgress();
}

void zrNetLogGUI::endSearchProgress() { searchProgress_.end(); }

void zrNetLogGUI::showSearchProgress() {
    if (search_ == nullptr) return;
    // There is no dialog until the delay has passed, so a quick search never flashes one. The
    // dialogs for loading, filtering and exporting work the same way.
    QProgressDialog* dialog = searchProgress_.dialogAfter(progressDelayMs_, [this] { cancelSearch(); });
    if (dialog == nullptr) return;
    dialog->setLabelText(tr("Searching for \"%1\"...").arg(searchText_->text()));
    dialog->setValue(DelayedProgress::valueOf(search_->progress()));
}

// A search that finds nothing colours the search field until its text changes.
void zrNetLogGUI::showSearchFound(bool found) {
    if (found) {
        // An empty palette sets no colours of its own, so the field takes the inherited ones
        // again.
        searchText_->setPalette(QPalette());
        return;
    }
    QPalette palette = searchText_->palette();
    palette.setColor(QPalette::Base, kNotFoundColour);
    searchText_->setPalette(palette);
}

// Runs the action on the current node's tree: at once if the tree is ready within kTreeWaitMs,
// otherwise when displayed_ reports it ready. The window is held up for 40 ms at most. A later
// request replaces one that is still waiting.
void zrNetLogGUI::withCurrentTree(TreeAction action) {
    const std::optional<NodeRef> current = view_->currentNode();
    if (!current) return;
    if (auto tree = displayed_->tree(current->message, kTreeWaitMs)) {
        action(std::move(tree), *current);
        return;
    }
    setCursor(Qt::BusyCursor);
    pendingTreeAction_ = PendingTreeAction{*current, std::move(action)};
}

// The current node and its subtree, one line per node with two spaces of
// indentation per depth, as zrNetLogDump prints a tree. The text is written on
// the pool: a message within its budget may make hundreds of megabytes of it.
void zrNetLogGUI::copySelection() {
    withCurrentTree([this](std::shared_ptr<const DisplayTree> tree, NodeRef node) {
        setCursor(Qt::BusyCursor);
        // The first function runs on the pool and touches only the tree, which its shared pointer
        // keeps alive even if the model forgets it meanwhile. The cursor and the clipboard are
        // left to the second function, because they belong to the window's thread.
        model_->runOnPool(
            [tree, node] {
                const DisplayNode* shown = nodeAtPreOrder(tree->firstTop(), node.node);
                if (shown == nullptr) return QString();
                QBuffer text;
                text.open(QIODevice::WriteOnly);
                writeSubtreeText(*shown, text);
                return QString::fromUtf8(text.data());
            },
            [this](const QString& text) {
                unsetCursor();
                QGuiApplication::clipboard()->setText(text);
            });
    });
}

// A generated line "[Reply: ...]" or "[Request: ...]" leads to that message:
// it becomes current, in the middle of the view.
void zrNetLogGUI::followPairing(NodeRef node) {
    // Node 0 is the message's own top line; a pairing line is below it.
    if (node.node == 0) return;
    const std::shared_ptr<const DisplayTree> tree = displayed_->tree(node.message, kTreeWaitMs);
    if (tree == nullptr || tree->firstTop() == nullptr) return;
    const DisplayNode* top = tree->firstTop();
    const DisplayNode* line = nodeAtPreOrder(top, node.node);
    // A pairing line is recognised by its form: italic, and directly below the message's top line.
    // Activating any other line does nothing.
    if (line == nullptr || !line->isItalic() || line->parent() != top) return;
    // Counts the italic lines before the activated one, which gives its index in pairingLinesOf.
    // With children plain, italic, plain, italic, the last has place 1 and stands for lines[1].
    // This holds only as long as the tree shows the pairing lines in the order in which the model
    // lists them, with no other italic line among them.
    std::size_t place = 0;
    for (const DisplayNode* child = top->firstChild(); child != line; child = child->nextSibling())
        if (child->isItalic()) ++place;
    const uint64_t message = displayed_->modelIndexOf(node.message);
    const std::vector<TrafficModel::PairingLine> lines =
        model_->pairingLinesOf(message, model_->entry(message), *top);
    // A pairing line may have no partner message, and then there is nowhere to go.
    if (place >= lines.size() || !lines[place].partner) return;
    const uint64_t partner = *lines[place].partner;
    const uint64_t shown = displayed_->firstShownAtOrAfter(partner);
    // The lookup gives the next shown message when the partner itself is hidden, so the result is
    // compared. With partner 7 and messages 5 and 9 shown, it gives the position of 9, which is
    // not 7, and the user is told instead of being led to the wrong message.
    if (shown >= displayed_->messageCount() || displayed_->modelIndexOf(shown) != partner) {
        statusBar()->showMessage(tr("That message is not shown: the display filter hides it."), 5000);
        return;
    }
    view_->setCurrentNode(NodeRef{shown, 0});
    view_->scrollToNode(NodeRef{shown, 0}, TrafficView::Placement::Centre);
}

void zrNetLogGUI::expandAllBelow() {
    if (const std::optional<NodeRef> current = view_->currentNode()) view_->expandAllBelow(*current);
}

// Sees the keys of the search field, the filter bar and the view before they do. Returning true
// consumes the key; everything else goes on to the base class.
bool zrNetLogGUI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Shift+Enter searches backwards. It has to be consumed, or the field would also send
    // returnPressed and ask for a forward search.
    if (watched == searchText_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers().testFlag(Qt::ShiftModifier)) {
        search(true);
        return true;
    }
    // Escape ends one job per press, the search first. With a search and a filter both running, a
    // second press is needed to cancel the filter.
    if (key->key() == Qt::Key_Escape && search_ != nullptr) {
        cancelSearch();
        return true;
    }
    if (key->key() == Qt::Key_Escape && filtering_) {
        cancelFilter();
        return true;
    }
    if (watched == view_ && key->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void zrNetLogGUI::onLoadGate() { loadLog(tr("Open GateKeeper Log"), kGateKeeper); }
void zrNetLogGUI::onLoadAuth() { loadLog(tr("Open Auth Log"), kAuth); }
void zrNetLogGUI::onLoadGame() { loadLog(tr("Open Game Log"), kGame); }

// A log chosen for its button is decoded as that button's protocol, whatever
// its name, in the order of a whole file's drain.
void zrNetLogGUI::loadLog(const QString& title, int protocolIndex) {
    if (load_ != nullptr) return;
    const QString path = chooseFile_(this, title);
    // The chooser runs an event loop, and the window may have been closed while it was open.
    if (path.isEmpty() || closing_) return;
    OpenRequest request;
    request.logs.push_back({path, protocolIndex});
    const std::optional<int> named = protocolOfLogFileName(QFileInfo(path).fileName().toStdString());
    // The protocol is remembered only where the name alone would not give it. Auth.log opened as
    // Auth is stored without one, while old.log or Game.log opened as Auth is stored with kAuth,
    // so that the Recent menu opens it in the same way again.
    request.recent.push_back({path, named == protocolIndex ? std::nullopt : std::optional<int>(protocolIndex)});
    startOpen(std::move(request));
}

void zrNetLogGUI::onOpenFolder() {
    const QString folder = chooseFolder_(this, tr("Open Capture Folder"));
    if (folder.isEmpty() || closing_) return;
    openPaths({folder});
}

// Gathers all the paths into one request, so that their messages end up in one load. A protocol
// that is given wins over the file names. Paths that cannot be used are collected and reported in
// a single box, and the others are still loaded.
void zrNetLogGUI::openPaths(const QStringList& paths, std::optional<int> protocol) {
    OpenRequest request;
    QStringList problems;
    bool anyFolder = false;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const std::vector<DumpInput> logs = logsInDirectory(path.toStdString(), protocol);
            if (logs.empty()) {
                problems << tr("%1\nThe folder holds no %2.")
                                .arg(QDir::toNativeSeparators(path),
                                     protocol ? QString::fromLatin1(logFileNameOf(*protocol))
                                              : tr("GateKeeper.log, Auth.log or Game.log"));
                continue;
            }
            anyFolder = true;
            for (const DumpInput& log : logs)
                request.logs.push_back({QString::fromStdString(log.path), log.protocolIndex});
            request.recent.push_back({path, protocol});
            continue;
        }
        const std::optional<int> named = protocolOfLogFileName(info.fileName().toStdString());
        if (!protocol && !named) {
            problems << tr("%1\nIts protocol cannot be told from its name: name it GateKeeper.log, Auth.log or "
                           "Game.log, or load it with its protocol's button.")
                            .arg(QDir::toNativeSeparators(path));
            continue;
        }
        const int protocolIndex = protocol ? *protocol : *named;
        request.logs.push_back({path, protocolIndex});
        request.recent.push_back({path, named == protocolIndex ? std::nullopt : std::optional<int>(protocolIndex)});
    }
    if (!problems.isEmpty())
        showBox(this, QMessageBox::Warning, tr("Warning"), tr("Cannot open what was given"),
                problems.join(QStringLiteral("\n\n")));
    if (request.logs.empty() || closing_) return;
    // Several files, or a folder even with a single log in it, are merged by time; one file on its
    // own is read by direction.
    request.order = anyFolder || request.logs.size() > 1 ? LogLoad::Order::ByTime : LogLoad::Order::ByDirection;
    // The request always goes through the queue. During a load it stays there until finishLoad
    // calls startNextOpen.
    waitingOpens_.push_back(std::move(request));
    if (load_ == nullptr) startNextOpen();
}

void zrNetLogGUI::startNextOpen() {
    // A loop, because startOpen may return without a load, for instance when no file could be
    // opened; the next request then gets its turn.
    while (load_ == nullptr && !waitingOpens_.empty() && !closing_) {
        // Taken off the queue before it is started: startOpen may show a box, and a call that
        // arrives here during the box must not find the same request again.
        OpenRequest request = std::move(waitingOpens_.front());
        waitingOpens_.pop_front();
        startOpen(std::move(request));
    }
}

// Opens the files and starts reading and decoding them on threads of the
// load's own; the window shows the messages as they are decoded, and reports
// how each file ended when the load is done.
void zrNetLogGUI::startOpen(OpenRequest request) {
    std::vector<LogLoad::Input> inputs;
    for (const OpenRequest::Log& log : request.logs) {
        try {
            // Never waits: a named pipe or a device is refused, not read.
            std::FILE* file = openLogFileForReading(log.path.toStdString());
            inputs.push_back({log.path, file, log.protocolIndex});
        } catch (const LogFileOpenError& error) {
            showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot open log file"),
                    QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(log.path),
                                                 QString::fromLocal8Bit(error.what())));
            // Only a file that no longer exists leaves the Recent menu; one that exists but cannot
            // be opened now may work later.
            if (!QFileInfo::exists(log.path)) removeRecent(log.path);
        }
    }
    // Until a LogLoad takes the open files over they belong to this function, so they are closed
    // here when the load is given up.
    if (inputs.empty() || closing_) {
        for (const LogLoad::Input& input : inputs) std::fclose(input.file);
        return;
    }
    // Two or more open files are always merged by time. With one, the request's order holds: a
    // folder of three logs of which only one opened is still read by time.
    const LogLoad::Order order = inputs.size() > 1 ? LogLoad::Order::ByTime : request.order;
    try {
        load_ = std::make_unique<LogLoad>(std::move(inputs), order, *model_, [this] { noteNewEntries(); });
    } catch (const std::length_error& error) {
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot load log file"),
                QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(request.logs.front().path),
                                             QString::fromUtf8(error.what())));
        return;
    }
    // Reached only once the load has been set up, so a request that failed before this point does
    // not enter the Recent menu.
    addRecent(request.recent);
    // The buttons come back in finishLoad. Drops and the Recent menu keep working, as openPaths
    // puts their requests in the queue.
    setLoadButtonsEnabled(false);
    load_->start();
    loadProgress_.start();
}

// Called only while load_ is set. Reading and decoding are shown as two phases, each with its own
// progress, so the bar starts again when reading ends.
void zrNetLogGUI::showLoadProgress() {
    QProgressDialog* dialog = loadProgress_.dialogAfter(progressDelayMs_, [this] { cancelLoad(); });
    if (dialog == nullptr) return;
    if (load_->isReading()) {
        dialog->setLabelText(load_->fileCount() == 1 ? tr("Reading %1...").arg(QFileInfo(load_->path(0)).fileName())
                                                     : tr("Reading %1 files...").arg(load_->fileCount()));
        dialog->setValue(DelayedProgress::valueOf(load_->readProgress()));
    } else {
        dialog->setLabelText(tr("Decoding messages..."));
        dialog->setValue(DelayedProgress::valueOf(load_->decodeProgress()));
    }
}

// Only asks the load to stop. load_ stays set until the timer sees that it has finished, and
// finishLoad then cleans up as it does after a complete load.
void zrNetLogGUI::cancelLoad() {
    if (load_ != nullptr) load_->cancel();
    // What was asked to wait for the load is not wanted either.
    waitingOpens_.clear();
}

void zrNetLogGUI::finishLoad() {
    loadProgress_.end();
    addNodes();
    // The load is moved out of load_ before any box is shown, because a new load may start while
    // the box is open. The local pointer keeps the readers alive for the reports.
    const std::unique_ptr<LogLoad> load = std::move(load_);
    setLoadButtonsEnabled(true);
    if (closing_) return;
    // Whoever cancelled a load knows that it is incomplete, so nothing is reported.
    if (!load->isCancelled())
        for (std::size_t file = 0; file < load->fileCount(); ++file) reportLoadProblem(*load, file);
    // If another load began while a box was open, this does nothing, and that load's own end
    // carries on with the queue.
    startNextOpen();
}

// A file that yields nothing, or stops before its end, is worth a box: the
// debug channel alone is not seen by the one who loaded it.
void zrNetLogGUI::reportLoadProblem(const LogLoad& load, std::size_t fileIndex) {
    const QString file = QDir::toNativeSeparators(load.path(fileIndex));
    const LogFileReader& reader = load.reader(fileIndex);
    // At most one box is shown per file, and the first case that applies wins. A record that is
    // too large is counted by entries(), hence the 1 taken off: with 5 entries, 4 were loaded.
    if (load.tooLargeRecordBytes(fileIndex) > 0) {
        showBox(this, QMessageBox::Warning, tr("Warning"), tr("Log file read in part"),
                QStringLiteral("%1\n").arg(file) +
                    tr("Reading stopped at a record of %1 bytes, more than the window can hold. The %n records "
                       "before it were loaded.", nullptr, int(reader.entries() - 1))
                        .arg(load.tooLargeRecordBytes(fileIndex)));
    } else if (reader.readError() != 0) {
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot read log file"),
                QStringLiteral("%1\n%2").arg(file, QString::fromLocal8Bit(std::strerror(reader.readError()))));
    } else if (reader.malformed()) {
        // The very line zrNetLogDump writes: the file, the line and the problem.
        const QString where = QString::fromStdString(reader.malformedMessage(file.toStdString()));
        // Zero entries means that the problem came before the first message. Otherwise the
        // messages already read stay in the window, and the box tells how many there are.
        if (reader.entries() == 0)
            showBox(this, QMessageBox::Warning, tr("Warning"), tr("No messages in log file"), where);
        else
            showBox(this, QMessageBox::Warning, tr("Warning"), tr("Log file read in part"),
                    where + QLatin1Char('\n') + tr("The %n records before it were loaded.", nullptr, int(reader.entries())));
    } else if (reader.entries() == 0) {
        showBox(this, QMessageBox::Warning, tr("Warning"), tr("No messages in log file"),
                QStringLiteral("%1\n").arg(file) + tr("The file is empty."));
    }
}

void zrNetLogGUI::setLoadButtonsEnabled(bool enabled) {
    for (QPushButton* button : {loadGateButton_, loadAuthButton_, loadGameButton_}) button->setEnabled(enabled);
    openFolderAction_->setEnabled(enabled);
}

// The Recent menu's entries, kept in the settings: a path, and the protocol
// it was opened as where its name does not tell it.
namespace {

struct RecentEntry {
    QString path;
    std::optional<int> protocolIndex;
};

// Reads the list anew from the settings on each call; no copy is kept in memory. An entry without
// a path is left out.
std::vector<RecentEntry> readRecent() {
    QSettings settings = viewerSettings();
    std::vector<RecentEntry> entries;
    const int count = settings.beginReadArray(QStringLiteral("Recent"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        RecentEntry entry{settings.value(QStringLiteral("Path")).toString(), std::nullopt};
        const QVariant protocol = settings.value(QStringLiteral("Protocol"));
        // A stored number outside 0 to kProtocolCount - 1 is ignored while its path is kept; the
        // file is then opened by its name.
        if (protocol.isValid() && protocol.toInt() >= 0 && protocol.toInt() < kProtocolCount)
            entry.protocolIndex = protocol.toInt();
        if (!entry.path.isEmpty()) entries.push_back(entry);
    }
    settings.endArray();
    return entries;
}

void writeRecent(const std::vector<RecentEntry>& entries) {
    QSettings settings = viewerSettings();
    // The old array is removed first because an entry without a protocol writes no Protocol key.
    // If the old entry 0 had Protocol 1 and the new one has none, the old key would otherwise stay
    // and be read back with the new path.
    settings.remove(QStringLiteral("Recent"));
    settings.beginWriteArray(QStringLiteral("Recent"), int(entries.size()));
    for (int i = 0; i < int(entries.size()); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("Path"), entries[std::size_t(i)].path);
        if (entries[std::size_t(i)].protocolIndex)
            settings.setValue(QStringLiteral("Protocol"), *entries[std::size_t(i)].protocolIndex);
    }
    settings.endArray();
}

}  // namespace

QStringList zrNetLogGUI::recentPaths() const {
    QStringList paths;
    for (const RecentEntry& entry : readRecent()) paths << entry.path;
    return paths;
}

// Puts the new entries at the front in the order given, followed by the old ones that are not
// among them: adding A and B to a list of B and C gives A, B, C. Paths are made absolute first, so
// that a file opened by a relative path is recognised as the same one.
void zrNetLogGUI::addRecent(const std::vector<OpenRequest::RecentEntry>& added) {
    std::vector<RecentEntry> entries;
    for (auto entry = added.rbegin(); entry != added.rend(); ++entry)
        entries.push_back({QFileInfo(entry->path).absoluteFilePath(), entry->protocolIndex});
    std::reverse(entries.begin(), entries.end());
    for (const RecentEntry& old : readRecent()) {
        const bool again = std::any_of(entries.begin(), entries.end(),
                                       [&](const RecentEntry& entry) { return entry.path == old.path; });
        if (!again) entries.push_back(old);
    }
    // The list runs from newest to oldest, so cutting its end drops the oldest: 3 new and 9 other
    // old entries make 12, and the last 2 go.
    if (entries.size() > std::size_t(kRecentEntries)) entries.resize(kRecentEntries);
    writeRecent(entries);
    updateRecentMenu();
}

void zrNetLogGUI::removeRecent(const QString& path) {
    std::vector<RecentEntry> entries = readRecent();
    // addRecent stores absolute paths, so only an absolute path can match here.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto end = std::remove_if(entries.begin(), entries.end(),
                                    [&](const RecentEntry& entry) { return entry.path == absolute; });
    if (end == entries.end()) return;
    entries.erase(end, entries.end());
    writeRecent(entries);
    updateRecentMenu();
}

void zrNetLogGUI::updateRecentMenu() {
    recentMenu_->clear();
    const std::vector<RecentEntry> entries = readRecent();
    int number = 0;
    for (const RecentEntry& entry : entries) {
        const QString shown = QDir::toNativeSeparators(entry.path);
        // The first nine entries get the keys 1 to 9 and the tenth gets 0, shown as "10" with the
        // 0 underlined.
        QAction* action = recentMenu_->addAction(
            number < 9 ? QStringLiteral("&%1 %2").arg(number + 1).arg(shown) : QStringLiteral("1&0 %1").arg(shown));
        ++number;
        // Opening rebuilds this menu: the action is not deleted while it is triggered.
        connect(action, &QAction::triggered, this, [this, entry] {
            QMetaObject::invokeMethod(
                this, [this, entry] { openPaths({entry.path}, entry.protocolIndex); }, Qt::QueuedConnection);
        });
    }
    // An empty list shows a disabled line, and clearing is disabled as well.
    if (entries.empty()) recentMenu_->addAction(tr("(none)"))->setEnabled(false);
    recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(tr("&Clear Recent"), this, [this] {
        writeRecent({});
        updateRecentMenu();
    });
    clear->setEnabled(!entries.empty());
}

// One local file among the dragged items is enough to accept the drag; dropEvent leaves out the
// others.
void zrNetLogGUI::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void zrNetLogGUI::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // The box a drop may bring up waits until the drop has ended.
    QMetaObject::invokeMethod(this, [this, paths] { openPaths(paths); }, Qt::QueuedConnection);
}

// A filter that parses is applied at once: every message is taken away and
// those that pass come back as they are evaluated; the message that was
// current stays current where it passes, else the next that passes does.
void zrNetLogGUI::onApplyFilter() {
    const QString text = filterText_->text();
    std::optional<DisplayFilter> filter;
    // A blank bar leaves the filter unset, which makes every message show.
    if (!text.trimmed().isEmpty()) {
        try {
            filter = DisplayFilter::parse(text);
        } catch (const FilterSyntaxError& error) {
            // On a syntax error the filter in force and the shown messages stay as they are. The
            // cursor is put at the place of the error so that it can be corrected there.
            setFilterError(tr("Column %1: %2").arg(error.column()).arg(QString::fromUtf8(error.what())));
            filterText_->setCursorPosition(int(error.position()));
            return;
        }
    }
    clearFilterError();
    // Search and export go through the shown messages, and the pending tree request holds a shown
    // position; the new filter changes both.
    cancelSearch();
    cancelExport();
    cancelFilter();
    pendingTreeAction_.reset();
    // Taken after cancelFilter, which clears the anchor of an earlier run. The message is kept by
    // its model index, because its shown position will differ under the new filter.
    if (const std::optional<NodeRef> current = view_->currentNode())
        filterAnchor_ = NodeRef{displayed_->modelIndexOf(current->message), current->node};
    else
        filterAnchor_.reset();
    // Set before the filter is handed over, because finishFilter ignores a filterApplied signal
    // that comes while this is false.
    filtering_ = true;
    filterProgress_.start();
    displayed_->setFilter(std::move(filter));
    updateMessageCount();
}

void zrNetLogGUI::clearFilterError() {
    // The mark is cleared before the count is updated, since updateMessageCount leaves the label
    // alone while an error is marked.
    filterText_->setProperty("hasError", false);
    filterText_->setPalette(QPalette());
    filterStatus_->setPalette(QPalette());
    updateMessageCount();
}

// Besides the colours, this sets the hasError mark, which keeps the message in the label until the
// bar's text changes or a filter is applied.
void zrNetLogGUI::setFilterError(const QString& text) {
    filterText_->setProperty("hasError", true);
    QPalette field = filterText_->palette();
    field.setColor(QPalette::Base, kNotFoundColour);
    filterText_->setPalette(field);
    QPalette status = filterStatus_->palette();
    status.setColor(QPalette::WindowText, kFilterErrorColour);
    filterStatus_->setPalette(status);
    filterStatus_->setText(text);
}

void zrNetLogGUI::finishFilter() {
    // displayed_ may also report the removal of a filter by cancelFilter; that one has no anchor
    // and no progress to finish.
    if (!filtering_) return;
    filtering_ = false;
    endFilterProgress();
    updateMessageCount();
    if (!filterAnchor_ || displayed_->messageCount() == 0) return;
    // With message 7, node 4 as the anchor and 3, 7 and 9 shown, this gives position 1, and node 4
    // stays current. With 3 and 9 shown, position 1 is message 9, and its top line becomes
    // current.
    const uint64_t shown = displayed_->firstShownAtOrAfter(filterAnchor_->message);
    const bool same = shown < displayed_->messageCount() && displayed_->modelIndexOf(shown) == filterAnchor_->message;
    // When nothing from the anchor on passes, the position equals the count and is brought back to
    // the last message: with 3 and 5 shown and anchor 7, 2 becomes 1. The subtraction needs a
    // count above zero, which the return above ensures.
    const NodeRef current{std::min(shown, displayed_->messageCount() - 1), same ? filterAnchor_->node : 0u};
    filterAnchor_.reset();
    view_->setCurrentNode(current);
    view_->scrollToNode(current, TrafficView::Placement::Centre);
}

// A filter that is being applied is dropped: every message shows again, and
// the bar keeps its text.
void zrNetLogGUI::cancelFilter() {
    if (!filtering_) return;
    // Cleared before setFilter, so that a filterApplied signal for the removed filter does not run
    // finishFilter.
    filtering_ = false;
    endFilterProgress();
    filterAnchor_.reset();
    displayed_->setFilter(std::nullopt);
    // Written last, because the messages that come back update the same label with their count.
    // The next update replaces this text.
    filterStatus_->setText(tr("Filter cancelled; %1 messages").arg(model_->messageCount()));
}

void zrNetLogGUI::showFilterProgress() {
    if (!filtering_) return;
    QProgressDialog* dialog = filterProgress_.dialogAfter(progressDelayMs_, [this] { cancelFilter(); });
    if (dialog == nullptr) return;
    dialog->setLabelText(tr("Filtering messages..."));
    dialog->setValue(DelayedProgress::valueOf(displayed_->evaluationProgress()));
}

void zrNetLogGUI::endFilterProgress() { filterProgress_.end(); }

void zrNetLogGUI::onExport() {
    // One export at a time; the menu entry is disabled while export_ is set.
    if (export_ != nullptr) return;
    bool json = false;
    const QString path = chooseExport_(this, tr("Export Displayed Messages"), json);
    if (path.isEmpty() || closing_) return;
    // The messages still being filtered are part of what the view will show.
    if (filtering_) {
        showBox(this, QMessageBox::Information, tr("Export"), tr("The filter is still being applied"),
                tr("Export the messages once the filter is applied."));
        return;
    }
    export_ = std::make_unique<MessageExport>(*displayed_, path, json ? TreeFormat::Json : TreeFormat::Text);
    exportAction_->setEnabled(false);
    export_->start();
    exportProgress_.start();
}

void zrNetLogGUI::showExportProgress() {
    if (export_ == nullptr) return;
    QProgressDialog* dialog = exportProgress_.dialogAfter(progressDelayMs_, [this] { cancelExport(); });
    if (dialog == nullptr) return;
    dialog->setLabelText(tr("Exporting %1 messages...").arg(export_->messageCount()));
    dialog->setValue(DelayedProgress::valueOf(export_->progress()));
}

// onClear, onApplyFilter and closeEvent call this without knowing whether an export runs, so
// without one it returns before showing the status message.
void zrNetLogGUI::cancelExport() {
    if (export_ == nullptr) return;
    export_.reset();
    exportProgress_.end();
    exportAction_->setEnabled(true);
    statusBar()->showMessage(tr("Export cancelled"), 5000);
}

void zrNetLogGUI::finishExport() {
    exportProgress_.end();
    // The export is moved out first, because the box below runs an event loop; export_ is already
    // null there, and a new export may begin.
    const std::unique_ptr<MessageExport> done = std::move(export_);
    exportAction_->setEnabled(true);
    const QString error = done->errorText();
    if (!error.isEmpty()) {
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot write the export"),
                QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(done->path()), error));
        return;
    }
    statusBar()->showMessage(
        tr("%1 messages exported to %2").arg(done->messageCount()).arg(QDir::toNativeSeparators(done->path())),
        10000);
}

void zrNetLogGUI::stopCapture() {
    // Only the window that created the thread may end it, since the thread feeds that window's
    // live_. Both closeEvent and the destructor call this; the second call finds the pointer null.
    if (gCaptureThread != nullptr && gCaptureThread->parent() == this) {
        gCaptureThread->stop();
        delete gCaptureThread;
        gCaptureThread = nullptr;
    }
}

void zrNetLogGUI::closeEvent(QCloseEvent* event) {
    writeSettings();
    // Set before anything is stopped, so that addNodes adds nothing more, and a function that is
    // waiting on a chooser or a box gives up when it returns.
    closing_ = true;
    cancelSearch();
    cancelExport();
    waitingOpens_.clear();
    // The load is only told to stop, so that closing does not destroy it here; the destructor
    // does, or finishLoad if its timer fires first. With closing_ set, finishLoad reports nothing
    // and starts no further load.
    if (load_ != nullptr) load_->cancel();
    stopCapture();
    collectTimer_->stop();
    event->accept();
}
