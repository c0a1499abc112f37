#include "window/zrnetlog_gui.h"

#include "capture/capture_files.h"
#include "window/client_path_completer.h"
#include "capture/log_file.h"
#include "capture/pipe_thread.h"
#include "window/traffic_tree.h"
#include "dump/tree_writer.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The one capture thread of the process, created by the first launch.
PipeThread* gCaptureThread = nullptr;

// A drain or a load decodes for this long before the window processes its
// events again.
constexpr qint64 kSliceMs = 30;
// A waiting read sleeps this long after its wait hook has processed the
// window's events; its decoder's slice starts when it wakes.
constexpr qint64 kReadWaitMs = 100;
// After the tree took T ms to lay out the messages decoded meanwhile, the
// next layout waits at least this many times T. While the tree has fewer rows
// than kInlineShowRows, a layout costs a few milliseconds at most and runs at
// once.
constexpr qint64 kShowSpacingFactor = 4;
constexpr int kInlineShowRows = 20000;
// Load progress: the permille of the bar.
constexpr int kProgressSteps = 1000;

const QColor kNotFoundColour(255, 204, 204);

QSettings viewerSettings() { return QSettings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog")); }

QWidget* rowOf(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    int column = 0;
    for (QWidget* widget : widgets) layout->addWidget(widget, 0, column++);
    return row;
}

// The last node of the tree in pre-order, where a backward search wraps to.
QTreeWidgetItem* lastNodeOf(const QTreeWidget& tree) {
    QTreeWidgetItem* node = tree.topLevelItem(tree.topLevelItemCount() - 1);
    while (node != nullptr && node->childCount() > 0) node = node->child(node->childCount() - 1);
    return node;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QString& details) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setInformativeText(details);
    box.exec();
}

}  // namespace

// A log file being loaded: read into queues of its own, whose feed is closed so
// that a last message cut short ends at once, then decoded. The window keeps
// it so that its slices can also run while a live decoder waits for bytes.
struct zrNetLogGUI::LoadJob {
    LoadJob(QString logPath, std::FILE* logFile, int index)
        : path(std::move(logPath)), file(logFile), reader(logFile), protocolIndex(index) {}
    ~LoadJob() { std::fclose(file); }
    LoadJob(const LoadJob&) = delete;
    LoadJob& operator=(const LoadJob&) = delete;

    QString path;
    std::FILE* file;
    LogFileReader reader;
    int protocolIndex;
    MessageQueues queues;
    long fileBytes = 1;
    uint64_t queuedBytes = 0;
    bool reading = true;
    bool cancelled = false;
    qint64 startedMs = 0;
};

zrNetLogGUI::zrNetLogGUI(QWidget* parent)
    : QMainWindow(parent), queues_([this] { waitForBytes(); }) {
    chooseFile_ = [](QWidget* owner, const QString& title) {
        return QFileDialog::getOpenFileName(owner, title, QString(), QString());
    };
    clock_.start();
    createWidgets();
    createTreeActions();
    createConnections();
    readSettings();
}

zrNetLogGUI::~zrNetLogGUI() {
    stopCapture();
}

QTreeWidget* zrNetLogGUI::tree() const { return tree_; }

void zrNetLogGUI::setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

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

    tree_ = new TrafficTree;
    tree_->setColumnCount(1);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    // Rows of one height let the view place a row without measuring all the
    // rows above it: with a million messages, scrolling to the end or to a
    // search match would otherwise take seconds.
    tree_->setUniformRowHeights(true);
    tree_->installEventFilter(this);

    auto* clientLabel = new QLabel(tr("Velka &Client:"));
    clientPath_ = new QLineEdit;
    clientLabel->setBuddy(clientPath_);
    clientPath_->setCompleter(new ClientPathCompleter(clientProgramFilter(), this));

    launchButton_ = new QPushButton(tr("&Launch!"));
    loadGateButton_ = new QPushButton(tr("Load GateKeeper Log"));
    loadAuthButton_ = new QPushButton(tr("Load Auth Log"));
    loadGameButton_ = new QPushButton(tr("Load Game Log"));

    layout->addWidget(clearButton_, 0, 0);
    layout->addWidget(rowOf({searchText_, searchButton_, autoscroll_}), 1, 0);
    layout->addWidget(tree_, 2, 0);
    layout->addWidget(rowOf({clientLabel, clientPath_}), 3, 0);
    layout->addWidget(launchButton_, 4, 0);
    layout->addWidget(rowOf({loadGateButton_, loadAuthButton_, loadGameButton_}), 5, 0);
    setCentralWidget(central);

    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    drainTimer_ = new QTimer(this);
    drainTimer_->setSingleShot(true);
}

void zrNetLogGUI::createTreeActions() {
    copyAction_ = new QAction(tr("&Copy"), tree_);
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    expandAllBelowAction_ = new QAction(tr("&Expand all below"), tree_);
    collapseAllAction_ = new QAction(tr("C&ollapse all"), tree_);
    tree_->addActions({copyAction_, expandAllBelowAction_, collapseAllAction_});
    tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void zrNetLogGUI::createConnections() {
    connect(launchButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLaunch);
    connect(clearButton_, &QPushButton::clicked, this, &zrNetLogGUI::onClear);
    connect(searchButton_, &QPushButton::clicked, this, &zrNetLogGUI::onSearch);
    connect(searchText_, &QLineEdit::returnPressed, this, &zrNetLogGUI::onSearch);
    connect(searchText_, &QLineEdit::textChanged, this, [this] { showSearchFound(true); });
    connect(loadGateButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGate);
    connect(loadAuthButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadAuth);
    connect(loadGameButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGame);
    connect(copyAction_, &QAction::triggered, this, &zrNetLogGUI::copySelection);
    connect(expandAllBelowAction_, &QAction::triggered, this, &zrNetLogGUI::expandAllBelow);
    connect(collapseAllAction_, &QAction::triggered, tree_, &QTreeWidget::collapseAll);
    connect(showTimer_, &QTimer::timeout, this, &zrNetLogGUI::showDecoded);
    connect(drainTimer_, &QTimer::timeout, this, &zrNetLogGUI::addNodes);
}

void zrNetLogGUI::readSettings() {
    QSettings settings = viewerSettings();
    clientPath_->setText(settings.value(QStringLiteral("ClientPath")).toString());
    const QVariant geometry = settings.value(QStringLiteral("Geometry"));
    if (geometry.isValid())
        setGeometry(geometry.toRect());
    else
        resize(512, 640);
}

void zrNetLogGUI::writeSettings() {
    QSettings settings = viewerSettings();
    settings.setValue(QStringLiteral("ClientPath"), clientPath_->text());
    settings.setValue(QStringLiteral("Geometry"), geometry());
}

void zrNetLogGUI::onLaunch() {
    if (gCaptureThread == nullptr) {
        auto* thread = new PipeThread(this, queues_);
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
    QProcess::startDetached(hasDirectory ? client.absoluteFilePath() : program, {QStringLiteral("/LocalData")},
                            client.absolutePath());
}

void zrNetLogGUI::onClear() { tree_->clear(); }

// Drains the live queues in slices, the window's events processed in between
// (see runSlices). Called while such a loop runs further up the stack, it
// leaves the records to that loop.
void zrNetLogGUI::addNodes() {
    drainTimer_->stop();
    if (gCaptureThread != nullptr) gCaptureThread->signalTaken();
    if (closing_ || betweenSlices_) return;
    runSlices(SlicesUntil::LiveDrained);
}

// Each turn decodes one slice of the live queues and one of a load, moves what
// was decoded towards the shown tree, and processes the window's events, until
// the live queues hold nothing this drain can take or the load has ended.
// The loop is the window's event loop while it runs: paints, input, the next
// records' signals and a Cancel are handled between slices.
void zrNetLogGUI::runSlices(SlicesUntil goal) {
    for (;;) {
        noteEventsProcessed();
        bool liveLeft = false;
        DisplayTree decoded;
        queues_.drain(decoded, [&] {
            takeIntoTree(decoded);
            liveLeft = !withinSlice();
            return !liveLeft;
        });
        noteEventsProcessed();
        const bool loadLeft = load_ != nullptr && runLoadSlice();
        showDecodedSoon();
        if (closing_) return;
        if (goal == SlicesUntil::LiveDrained ? !liveLeft : !loadLeft) {
            // A load that ends during a flood leaves the rest to a drain of its own.
            if (liveLeft) scheduleDrain();
            return;
        }
        if (load_ != nullptr) showLoadProgress();
        processEventsBetweenSlices();
        // A layout of the tree during those events took its own while; the
        // window gets its next turn before the next slices.
        if (std::exchange(shownDuringEvents_, false)) processEventsBetweenSlices();
    }
}

void zrNetLogGUI::processEventsBetweenSlices() {
    const bool nested = betweenSlices_;
    betweenSlices_ = true;
    QCoreApplication::processEvents();
    betweenSlices_ = nested;
}

void zrNetLogGUI::scheduleDrain() {
    if (!drainTimer_->isActive()) drainTimer_->start(0);
}

bool zrNetLogGUI::withinSlice() const { return !closing_ && clock_.elapsed() - eventsProcessedAtMs_ < kSliceMs; }

void zrNetLogGUI::noteEventsProcessed() { eventsProcessedAtMs_ = clock_.elapsed(); }

// A live decoder waits for the rest of its message: the window goes on
// meanwhile (other queues are drained by the events processed here), and so
// does a load that was running.
void zrNetLogGUI::waitForBytes() {
    QCoreApplication::processEvents();
    if (load_ != nullptr) {
        noteEventsProcessed();
        runLoadSlice();
    }
    eventsProcessedAtMs_ = clock_.elapsed() + kReadWaitMs;
}

// Shows the messages decoded since the last call: one layout of the tree for
// all of them.
void zrNetLogGUI::showDecoded() {
    showTimer_->stop();
    if (!tree_->hasAppendedRows()) return;
    const qint64 startMs = clock_.elapsed();
    tree_->layOutAppendedRows();
    if (autoscroll_->isChecked()) tree_->verticalScrollBar()->setValue(tree_->verticalScrollBar()->maximum());
    lastShowEndMs_ = clock_.elapsed();
    lastShowCostMs_ = lastShowEndMs_ - startMs;
    shownDuringEvents_ = betweenSlices_;
}

// Layouts that cost little run at once; the others wait for their spacing and
// for a turn of their own in the event loop, not added to a decoding slice.
void zrNetLogGUI::showDecodedSoon() {
    if (!tree_->hasAppendedRows()) return;
    if (tree_->topLevelItemCount() < kInlineShowRows) {
        showDecoded();
        return;
    }
    const qint64 waitMs = lastShowEndMs_ + kShowSpacingFactor * lastShowCostMs_ - clock_.elapsed();
    if (!showTimer_->isActive()) showTimer_->start(int(std::max<qint64>(0, waitMs)));
}

namespace {

QTreeWidgetItem* toTreeItem(const DisplayNode& node) {
    auto* item = new QTreeWidgetItem(QStringList{node.text()});
    if (node.hasForeground()) item->setForeground(0, QBrush(QColor(QRgb(node.foreground()))));
    if (node.isFixedPitch()) item->setFont(0, QFont(QString::fromLatin1(kFixedPitchFamily), item->font(0).pointSize()));
    if (node.isBold()) {
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
    }
    for (const DisplayNode* child = node.firstChild(); child != nullptr; child = child->nextSibling())
        item->addChild(toTreeItem(*child));
    return item;
}

}  // namespace

void zrNetLogGUI::takeIntoTree(DisplayTree& decoded) {
    for (const DisplayNode* top = decoded.firstTop(); top != nullptr; top = top->nextSibling())
        tree_->addTopLevelItem(toTreeItem(*top));
    decoded.clear();
}

void zrNetLogGUI::onSearch() { search(false); }

void zrNetLogGUI::searchBackwards() { search(true); }

// Pre-order from the node after the current one (before it, backwards),
// wrapping around at the ends of the tree; the start node itself is not tested.
void zrNetLogGUI::search(bool backwards) {
    showDecoded();
    if (tree_->topLevelItemCount() == 0) return;
    QTreeWidgetItem* start = tree_->currentItem() ? tree_->currentItem() : tree_->topLevelItem(0);
    const QString wanted = searchText_->text();

    QTreeWidgetItemIterator it(start);
    backwards ? --it : ++it;
    for (;;) {
        if (*it == nullptr) it = backwards ? QTreeWidgetItemIterator(lastNodeOf(*tree_)) : QTreeWidgetItemIterator(tree_);
        QTreeWidgetItem* node = *it;
        if (node == start) {
            showSearchFound(false);
            return;
        }
        if (node->text(0).contains(wanted, Qt::CaseInsensitive)) {
            tree_->setCurrentItem(node);
            for (QTreeWidgetItem* ancestor = node->parent(); ancestor != nullptr; ancestor = ancestor->parent())
                ancestor->setExpanded(true);
            tree_->scrollToItem(node, QAbstractItemView::PositionAtCenter);
            showSearchFound(true);
            return;
        }
        backwards ? --it : ++it;
    }
}

// A search that finds nothing colours the search field until its text changes.
void zrNetLogGUI::showSearchFound(bool found) {
    if (found) {
        searchText_->setPalette(QPalette());
        return;
    }
    QPalette palette = searchText_->palette();
    palette.setColor(QPalette::Base, kNotFoundColour);
    searchText_->setPalette(palette);
}

// The current node and its subtree, one line per node with two spaces of
// indentation per depth, as zrNetLogDump prints a tree.
void zrNetLogGUI::copySelection() {
    const QTreeWidgetItem* node = tree_->currentItem();
    if (node == nullptr) return;
    QString text;
    const std::function<void(const QTreeWidgetItem&, int)> write = [&](const QTreeWidgetItem& item, int depth) {
        text += QString(depth * 2, QLatin1Char(' ')) + escapedNodeText(item.text(0)) + QLatin1Char('\n');
        for (int i = 0; i < item.childCount(); ++i) write(*item.child(i), depth + 1);
    };
    write(*node, 0);
    QGuiApplication::clipboard()->setText(text);
}

void zrNetLogGUI::expandAllBelow() {
    if (tree_->currentItem() != nullptr) tree_->expandRecursively(tree_->currentIndex());
}

bool zrNetLogGUI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (watched == searchText_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers().testFlag(Qt::ShiftModifier)) {
        searchBackwards();
        return true;
    }
    // The view's own Ctrl+C, which the shortcut does not reach, copies the text of one row only.
    if (watched == tree_ && key->matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void zrNetLogGUI::onLoadGate() { loadLog(tr("Open GateKeeper Log"), kGateKeeper); }
void zrNetLogGUI::onLoadAuth() { loadLog(tr("Open Auth Log"), kAuth); }
void zrNetLogGUI::onLoadGame() { loadLog(tr("Open Game Log"), kGame); }

// Reads the whole file, then decodes it, in slices with the window's events
// processed in between (runSlices); returns when the load is done, cancelled,
// or the window closes.
void zrNetLogGUI::loadLog(const QString& title, int protocolIndex) {
    if (load_ != nullptr) return;
    const QString path = chooseFile_(this, title);
    if (path.isEmpty() || closing_) return;
    errno = 0;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr) {
        const int error = errno;
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot open log file"),
                QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    load_ = std::make_unique<LoadJob>(path, file, protocolIndex);
    load_->startedMs = clock_.elapsed();
    if (std::fseek(file, 0, SEEK_END) == 0) load_->fileBytes = std::max(1L, std::ftell(file));
    std::rewind(file);
    setLoadButtonsEnabled(false);

    showLoadProgress();
    processEventsBetweenSlices();
    runSlices(SlicesUntil::LoadEnded);
    finishLoad();
}

// One slice of the load; false when nothing is left to do.
bool zrNetLogGUI::runLoadSlice() {
    LoadJob& load = *load_;
    if (closing_ || load.cancelled) return false;
    if (load.reading) {
        bool sliceEnded = false;
        queueLogRecords(load.reader, load.protocolIndex, load.queues, [&](std::size_t records) {
            sliceEnded = records % 256 == 0 && !withinSlice();
            return !sliceEnded;
        });
        if (!sliceEnded) {
            load.reading = false;
            load.queuedBytes = load.queues.remaining();
        }
        return true;
    }
    DisplayTree decoded;
    const bool drained = load.queues.drain(decoded, [&] {
        takeIntoTree(decoded);
        return withinSlice() && !load_->cancelled;
    });
    return !drained && !load.cancelled;
}

void zrNetLogGUI::showLoadProgress() {
    const LoadJob& load = *load_;
    if (progress_ == nullptr) {
        if (clock_.elapsed() - load.startedMs < progressDelayMs_) return;
        progress_ = new QProgressDialog(this);
        progress_->setWindowTitle(tr("zrNetLog"));
        progress_->setRange(0, kProgressSteps);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        // Not modal: the window stays usable, and closing it ends the load.
        progress_->setWindowModality(Qt::NonModal);
        connect(progress_, &QProgressDialog::canceled, this, &zrNetLogGUI::cancelLoad);
        progress_->show();
    }
    if (load.reading) {
        progress_->setLabelText(tr("Reading %1...").arg(QFileInfo(load.path).fileName()));
        progress_->setValue(int(int64_t(std::ftell(load.file)) * kProgressSteps / load.fileBytes));
    } else {
        progress_->setLabelText(tr("Decoding messages..."));
        const uint64_t left = load.queues.remaining();
        const uint64_t done = load.queuedBytes - std::min(left, load.queuedBytes);
        progress_->setValue(load.queuedBytes == 0 ? kProgressSteps : int(done * kProgressSteps / load.queuedBytes));
    }
}

void zrNetLogGUI::cancelLoad() {
    if (load_ != nullptr) load_->cancelled = true;
}

void zrNetLogGUI::finishLoad() {
    const std::unique_ptr<LoadJob> load = std::move(load_);
    delete progress_;
    progress_ = nullptr;
    setLoadButtonsEnabled(true);
    if (closing_) return;
    showDecoded();
    if (!load->cancelled) reportLoadProblem(*load);
}

// A file that yields nothing, or stops before its end, is worth a box: the
// debug channel alone is not seen by the one who loaded it.
void zrNetLogGUI::reportLoadProblem(const LoadJob& load) {
    const QString file = QDir::toNativeSeparators(load.path);
    const LogFileReader& reader = load.reader;
    if (reader.readError() != 0) {
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot read log file"),
                QStringLiteral("%1\n%2").arg(file, QString::fromLocal8Bit(std::strerror(reader.readError()))));
    } else if (reader.malformed()) {
        const QString where = tr("Reading stopped at line %1, which does not begin a log entry such as "
                                 "\"[>>> 1234]\".")
                                  .arg(reader.malformedLine());
        if (reader.entries() == 0)
            showBox(this, QMessageBox::Warning, tr("Warning"), tr("No messages in log file"),
                    QStringLiteral("%1\n%2").arg(file, where));
        else
            showBox(this, QMessageBox::Warning, tr("Warning"), tr("Log file read in part"),
                    QStringLiteral("%1\n%2 ").arg(file, where) +
                        tr("The %n records before it were loaded.", nullptr, int(reader.entries())));
    } else if (reader.entries() == 0) {
        showBox(this, QMessageBox::Warning, tr("Warning"), tr("No messages in log file"),
                QStringLiteral("%1\n").arg(file) + tr("The file is empty."));
    }
}

void zrNetLogGUI::setLoadButtonsEnabled(bool enabled) {
    for (QPushButton* button : {loadGateButton_, loadAuthButton_, loadGameButton_}) button->setEnabled(enabled);
}

void zrNetLogGUI::stopCapture() {
    if (gCaptureThread != nullptr && gCaptureThread->parent() == this) {
        gCaptureThread->stop();
        delete gCaptureThread;
        gCaptureThread = nullptr;
    }
}

void zrNetLogGUI::closeEvent(QCloseEvent* event) {
    writeSettings();
    closing_ = true;
    // A decoder waiting for bytes must not wait for a capture that is ending;
    // a load in progress stops after its current message.
    queues_.setFeedOpen(false);
    stopCapture();
    showTimer_->stop();
    drainTimer_->stop();
    event->accept();
}
