#include "window/zrnetlog_gui.h"

#include "capture/capture_files.h"
#include "capture/log_file_open.h"
#include "capture/pipe_thread.h"
#include "analysis/tree_writer.h"
#include "window/client_path_completer.h"
#include "window/freed_memory.h"
#include "window/capture_decoding.h"
#include "window/log_load.h"
#include "window/traffic_model.h"
#include "window/traffic_view.h"
#include "window/tree_search.h"

#include <QAction>
#include <QApplication>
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
#include <QSettings>
#include <QTimer>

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

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QString& details) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setInformativeText(details);
    box.exec();
}

// A non-modal progress dialog with a Cancel button: the window stays usable.
QProgressDialog* makeProgressDialog(QWidget* parent) {
    auto* dialog = new QProgressDialog(parent);
    dialog->setWindowTitle(QObject::tr("zrNetLog"));
    dialog->setRange(0, kProgressSteps);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setMinimumDuration(0);
    return dialog;
}

int progressValue(double part) { return int(std::clamp(part, 0.0, 1.0) * kProgressSteps); }

}  // namespace

zrNetLogGUI::zrNetLogGUI(QWidget* parent) : QMainWindow(parent) {
    chooseFile_ = [](QWidget* owner, const QString& title) {
        return QFileDialog::getOpenFileName(owner, title, QString(), QString());
    };
    clock_.start();
    model_ = new TrafficModel(this);
    live_ = std::make_unique<CaptureDecoding>(*model_, [this] { noteNewEntries(); });
    createWidgets();
    createTreeActions();
    createConnections();
    readSettings();
}

zrNetLogGUI::~zrNetLogGUI() {
    stopCapture();
    search_.reset();
    load_.reset();
    live_.reset();
}

CaptureSink& zrNetLogGUI::captureSink() { return *live_; }

void zrNetLogGUI::setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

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

    view_ = new TrafficView;
    view_->setSource(model_);
    view_->installEventFilter(this);

    auto* clientLabel = new QLabel(tr("Velka &Client:"));
    clientPath_ = new QLineEdit;
    clientLabel->setBuddy(clientPath_);
    clientPath_->setCompleter(new ClientPathCompleter(clientProgramFilter(), clientPath_));

    launchButton_ = new QPushButton(tr("&Launch!"));
    loadGateButton_ = new QPushButton(tr("Load GateKeeper Log"));
    loadAuthButton_ = new QPushButton(tr("Load Auth Log"));
    loadGameButton_ = new QPushButton(tr("Load Game Log"));

    layout->addWidget(clearButton_, 0, 0);
    layout->addWidget(rowOf({searchText_, searchButton_, autoscroll_}), 1, 0);
    layout->addWidget(view_, 2, 0);
    layout->addWidget(rowOf({clientLabel, clientPath_}), 3, 0);
    layout->addWidget(launchButton_, 4, 0);
    layout->addWidget(rowOf({loadGateButton_, loadAuthButton_, loadGameButton_}), 5, 0);
    setCentralWidget(central);

    collectTimer_ = new QTimer(this);
    collectTimer_->setSingleShot(true);
    loadTimer_ = new QTimer(this);
    loadTimer_->setInterval(kProgressIntervalMs);
    searchTimer_ = new QTimer(this);
    searchTimer_->setInterval(kProgressIntervalMs);
}

void zrNetLogGUI::createTreeActions() {
    copyAction_ = new QAction(tr("&Copy"), view_);
    copyAction_->setShortcut(QKeySequence::Copy);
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
    connect(searchText_, &QLineEdit::textChanged, this, [this] { showSearchFound(true); });
    connect(loadGateButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGate);
    connect(loadAuthButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadAuth);
    connect(loadGameButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGame);
    connect(copyAction_, &QAction::triggered, this, &zrNetLogGUI::copySelection);
    connect(expandAllBelowAction_, &QAction::triggered, this, &zrNetLogGUI::expandAllBelow);
    connect(collapseAllAction_, &QAction::triggered, view_, &TrafficView::collapseAll);
    connect(collectTimer_, &QTimer::timeout, this, &zrNetLogGUI::addNodes);
    connect(loadTimer_, &QTimer::timeout, this, [this] {
        addNodes();
        if (load_ == nullptr) return;
        if (load_->isFinished()) {
            finishLoad();
            return;
        }
        showLoadProgress();
    });
    connect(searchTimer_, &QTimer::timeout, this, &zrNetLogGUI::showSearchProgress);
    // Qt ends the application's event loop by itself when its last window
    // closes, but on a busy machine it was seen not to when the window closed
    // during a load, leaving a process without a window; so the window asks
    // for the end itself (outside the application's loop this does nothing).
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [] { QCoreApplication::quit(); });
    connect(model_, &TrafficSource::treeReady, this, [this](uint64_t message) {
        if (!pendingTreeAction_ || pendingTreeAction_->node.message != message) return;
        const PendingTreeAction pending = std::move(*pendingTreeAction_);
        pendingTreeAction_.reset();
        unsetCursor();
        if (auto tree = model_->tree(message, 0)) pending.action(std::move(tree), pending.node);
    });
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
    QProcess::startDetached(hasDirectory ? client.absoluteFilePath() : program, {QStringLiteral("/LocalData")},
                            client.absolutePath());
}

// Messages decoded and not shown yet still appear after the clear, as queued
// records did; the records of the messages cleared are freed.
void zrNetLogGUI::onClear() {
    cancelSearch();
    pendingTreeAction_.reset();
    model_->clear();
    std::vector<std::pair<uint32_t, RecordPosition>> inUse = live_->storesInUse();
    if (load_ != nullptr)
        for (int direction = 0; direction < 2; ++direction)
            inUse.emplace_back(load_->storeId(direction), load_->firstRecordInUse(direction));
    model_->releaseStores(inUse);
    returnFreedMemory();
}

// A decoder thread has entries to show: they are collected a little later,
// together with whatever follows meanwhile.
void zrNetLogGUI::noteNewEntries() {
    if (collectAsked_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            collectAsked_ = false;
            if (!collectTimer_->isActive()) collectTimer_->start(kCollectIntervalMs);
        },
        Qt::QueuedConnection);
}

void zrNetLogGUI::addNodes() {
    if (gCaptureThread != nullptr) gCaptureThread->signalTaken();
    if (closing_) return;
    const uint64_t before = model_->messageCount();
    live_->showDecoded(*model_);
    if (load_ != nullptr) load_->showDecoded(*model_);
    if (model_->messageCount() != before && autoscroll_->isChecked()) view_->scrollToBottom();
}

void zrNetLogGUI::onSearch() { search(false); }

void zrNetLogGUI::search(bool backwards) {
    if (search_ != nullptr || model_->messageCount() == 0) return;
    const NodeRef start = view_->currentNode().value_or(NodeRef{});
    search_ = std::make_unique<TreeSearch>(*model_, TreeSearch::Request{searchText_->text(), backwards, start});
    connect(search_.get(), &TreeSearch::finished, this, &zrNetLogGUI::finishSearch);
    searchStartedMs_ = clock_.elapsed();
    searchTimer_->start();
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
    if (tree != nullptr) model_->keepTree(found->message, std::move(tree));
    view_->expandAncestors(*found);
    view_->setCurrentNode(*found);
    view_->scrollToNode(*found, TrafficView::Placement::Centre);
    showSearchFound(true);
}

void zrNetLogGUI::cancelSearch() {
    if (search_ == nullptr) return;
    search_.reset();
    endSearchProgress();
}

void zrNetLogGUI::endSearchProgress() {
    searchTimer_->stop();
    delete searchProgress_;
    searchProgress_ = nullptr;
}

void zrNetLogGUI::showSearchProgress() {
    if (search_ == nullptr) return;
    if (searchProgress_ == nullptr) {
        if (clock_.elapsed() - searchStartedMs_ < progressDelayMs_) return;
        searchProgress_ = makeProgressDialog(this);
        searchProgress_->setLabelText(tr("Searching for \"%1\"...").arg(searchText_->text()));
        connect(searchProgress_, &QProgressDialog::canceled, this, &zrNetLogGUI::cancelSearch);
        searchProgress_->show();
    }
    searchProgress_->setValue(progressValue(search_->progress()));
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

void zrNetLogGUI::withCurrentTree(TreeAction action) {
    const std::optional<NodeRef> current = view_->currentNode();
    if (!current) return;
    if (auto tree = model_->tree(current->message, kTreeWaitMs)) {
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

void zrNetLogGUI::expandAllBelow() {
    if (const std::optional<NodeRef> current = view_->currentNode()) view_->expandAllBelow(*current);
}

bool zrNetLogGUI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (watched == searchText_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers().testFlag(Qt::ShiftModifier)) {
        search(true);
        return true;
    }
    if (key->key() == Qt::Key_Escape && search_ != nullptr) {
        cancelSearch();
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

// Starts reading and decoding the file on threads of the load's own; the
// window shows the messages as they are decoded, and reports how the file
// ended when the load is done.
void zrNetLogGUI::loadLog(const QString& title, int protocolIndex) {
    if (load_ != nullptr) return;
    const QString path = chooseFile_(this, title);
    if (path.isEmpty() || closing_) return;
    std::FILE* file = nullptr;
    try {
        // Never waits: a named pipe or a device is refused, not read.
        file = openLogFileForReading(path.toStdString());
    } catch (const LogFileOpenError& error) {
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot open log file"),
                QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(error.what())));
        return;
    }
    try {
        load_ = std::make_unique<LogLoad>(path, file, protocolIndex, *model_, [this] { noteNewEntries(); });
    } catch (const std::length_error& error) {
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot load log file"),
                QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(error.what())));
        return;
    }
    loadStartedMs_ = clock_.elapsed();
    setLoadButtonsEnabled(false);
    load_->start();
    loadTimer_->start();
}

void zrNetLogGUI::showLoadProgress() {
    if (loadProgress_ == nullptr) {
        if (clock_.elapsed() - loadStartedMs_ < progressDelayMs_) return;
        loadProgress_ = makeProgressDialog(this);
        connect(loadProgress_, &QProgressDialog::canceled, this, &zrNetLogGUI::cancelLoad);
        loadProgress_->show();
    }
    if (load_->isReading()) {
        loadProgress_->setLabelText(tr("Reading %1...").arg(QFileInfo(load_->path()).fileName()));
        loadProgress_->setValue(progressValue(load_->readProgress()));
    } else {
        loadProgress_->setLabelText(tr("Decoding messages..."));
        loadProgress_->setValue(progressValue(load_->decodeProgress()));
    }
}

void zrNetLogGUI::cancelLoad() {
    if (load_ != nullptr) load_->cancel();
}

void zrNetLogGUI::finishLoad() {
    loadTimer_->stop();
    addNodes();
    const std::unique_ptr<LogLoad> load = std::move(load_);
    delete loadProgress_;
    loadProgress_ = nullptr;
    setLoadButtonsEnabled(true);
    if (closing_ || load->isCancelled()) return;
    reportLoadProblem(*load);
}

// A file that yields nothing, or stops before its end, is worth a box: the
// debug channel alone is not seen by the one who loaded it.
void zrNetLogGUI::reportLoadProblem(const LogLoad& load) {
    const QString file = QDir::toNativeSeparators(load.path());
    const LogFileReader& reader = load.reader();
    if (load.tooLargeRecordBytes() > 0) {
        showBox(this, QMessageBox::Warning, tr("Warning"), tr("Log file read in part"),
                QStringLiteral("%1\n").arg(file) +
                    tr("Reading stopped at a record of %1 bytes, more than the window can hold. The %n records "
                       "before it were loaded.", nullptr, int(reader.entries() - 1))
                        .arg(load.tooLargeRecordBytes()));
    } else if (reader.readError() != 0) {
        showBox(this, QMessageBox::Critical, tr("Error"), tr("Cannot read log file"),
                QStringLiteral("%1\n%2").arg(file, QString::fromLocal8Bit(std::strerror(reader.readError()))));
    } else if (reader.malformed()) {
        // The very line zrNetLogDump writes: the file, the line and the problem.
        const QString where = QString::fromStdString(reader.malformedMessage(file.toStdString()));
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
    cancelSearch();
    if (load_ != nullptr) load_->cancel();
    stopCapture();
    collectTimer_->stop();
    event->accept();
}
