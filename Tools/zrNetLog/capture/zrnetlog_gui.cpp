#include "capture/zrnetlog_gui.h"

#include "capture/capture_files.h"
#include "capture/pipe_thread.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {

// The one capture thread of the process, created by the first launch.
PipeThread* gCaptureThread = nullptr;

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

}  // namespace

zrNetLogGUI::zrNetLogGUI(QWidget* parent)
    : QMainWindow(parent), queues_([] { QCoreApplication::processEvents(); }) {
    chooseFile_ = [](QWidget* owner, const QString& title) {
        return QFileDialog::getOpenFileName(owner, title, QString(), QString());
    };
    clock_.start();
    createWidgets();
    createConnections();
    readSettings();
}

zrNetLogGUI::~zrNetLogGUI() {
    stopCapture();
    qDeleteAll(clearedDuringDrain_);
}

void zrNetLogGUI::setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

void zrNetLogGUI::createWidgets() {
    auto* central = new QWidget(this);
    auto* layout = new QGridLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);

    clearButton_ = new QPushButton(tr("&Clear output"));
    searchText_ = new QLineEdit;
    searchButton_ = new QPushButton(tr("&Search..."));
    autoscroll_ = new QCheckBox(tr("&Autoscroll"));
    autoscroll_->setChecked(true);

    tree_ = new QTreeWidget;
    tree_->setColumnCount(1);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);

    auto* clientLabel = new QLabel(tr("Velka &Client:"));
    clientPath_ = new QLineEdit;
    clientLabel->setBuddy(clientPath_);
    auto* fileSystem = new QFileSystemModel(this);
    fileSystem->setRootPath(QDir::currentPath());
    fileSystem->setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot);
    fileSystem->setNameFilters({QStringLiteral("*.exe")});
    auto* completer = new QCompleter(fileSystem, this);
    clientPath_->setCompleter(completer);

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
}

void zrNetLogGUI::createConnections() {
    connect(launchButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLaunch);
    connect(clearButton_, &QPushButton::clicked, this, &zrNetLogGUI::onClear);
    connect(searchButton_, &QPushButton::clicked, this, &zrNetLogGUI::onSearch);
    connect(searchText_, &QLineEdit::returnPressed, this, &zrNetLogGUI::onSearch);
    connect(loadGateButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGate);
    connect(loadAuthButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadAuth);
    connect(loadGameButton_, &QPushButton::clicked, this, &zrNetLogGUI::onLoadGame);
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

void zrNetLogGUI::onClear() {
    if (queues_.isDraining()) {
        // A decoder further up the stack may still write into the message it
        // is reading: its nodes leave the view now and are freed after the drain.
        const QList<QTreeWidgetItem*> taken = tree_->invisibleRootItem()->takeChildren();
        clearedDuringDrain_.insert(clearedDuringDrain_.end(), taken.begin(), taken.end());
    } else {
        tree_->clear();
    }
}

void zrNetLogGUI::addNodes() {
    const bool standalone = !loading_;
    if (standalone) workStartedMs_ = clock_.elapsed();
    drainTotalBytes_ = queues_.remaining();
    if (!queues_.drain(tree_, [this] { return keepDraining(); })) return;
    if (standalone) finishProgress();
    qDeleteAll(clearedDuringDrain_);
    clearedDuringDrain_.clear();
    if (autoscroll_->isChecked()) tree_->scrollToBottom();
}

bool zrNetLogGUI::keepDraining() {
    if (closing_) return false;
    if (++messagesSinceCheck_ < 64) return true;
    messagesSinceCheck_ = 0;
    if (progress_ == nullptr && clock_.elapsed() - workStartedMs_ < progressDelayMs_) return true;
    const uint64_t left = queues_.remaining();
    const uint64_t done = drainTotalBytes_ > left ? drainTotalBytes_ - left : 0;
    showProgress(tr("Decoding messages..."), drainTotalBytes_ == 0 ? 1000 : int(done * 1000 / drainTotalBytes_));
    return !closing_;
}

void zrNetLogGUI::showProgress(const QString& label, int permille) {
    if (progress_ == nullptr) {
        progress_ = new QProgressDialog(this);
        progress_->setWindowTitle(tr("zrNetLog"));
        progress_->setCancelButton(nullptr);
        progress_->setRange(0, 1000);
        progress_->setMinimumDuration(0);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    progress_->setLabelText(label);
    progress_->setValue(permille);
    QCoreApplication::processEvents();
}

void zrNetLogGUI::finishProgress() {
    delete progress_;
    progress_ = nullptr;
}

void zrNetLogGUI::onSearch() {
    if (tree_->topLevelItemCount() == 0) return;
    QTreeWidgetItem* start = tree_->currentItem() ? tree_->currentItem() : tree_->topLevelItem(0);
    const QString wanted = searchText_->text();

    // Pre-order from the node after the start node, wrapping from the last
    // node to the first; the start node itself is not tested.
    QTreeWidgetItemIterator it(start);
    ++it;
    for (;;) {
        if (*it == nullptr) it = QTreeWidgetItemIterator(tree_);
        QTreeWidgetItem* node = *it;
        if (node == start) return;
        if (node->text(0).contains(wanted, Qt::CaseInsensitive)) {
            tree_->setCurrentItem(node);
            for (QTreeWidgetItem* ancestor = node->parent(); ancestor != nullptr; ancestor = ancestor->parent())
                ancestor->setExpanded(true);
            tree_->scrollToItem(node);
            return;
        }
        ++it;
    }
}

void zrNetLogGUI::onLoadGate() { loadLog(tr("Open GateKeeper Log"), kGateKeeper); }
void zrNetLogGUI::onLoadAuth() { loadLog(tr("Open Auth Log"), kAuth); }
void zrNetLogGUI::onLoadGame() { loadLog(tr("Open Game Log"), kGame); }

void zrNetLogGUI::loadLog(const QString& title, int protocolIndex) {
    const QString path = chooseFile_(this, title);
    if (path.isEmpty()) return;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr) {
        QMessageBox::critical(this, tr("Error"), tr("Cannot open log file"), QMessageBox::Ok);
        return;
    }
    const bool nested = loading_;
    loading_ = true;
    if (!nested) workStartedMs_ = clock_.elapsed();
    std::fseek(file, 0, SEEK_END);
    const long fileBytes = std::max(1L, std::ftell(file));
    std::rewind(file);
    const QString reading = tr("Reading %1...").arg(QFileInfo(path).fileName());
    queueLogFile(file, protocolIndex, queues_, [&](std::size_t records) {
        if (records % 1024 == 0 && (progress_ != nullptr || clock_.elapsed() - workStartedMs_ >= progressDelayMs_))
            showProgress(reading, int(std::ftell(file) * 1000 / fileBytes));
        return !closing_;
    });
    addNodes();
    std::fclose(file);
    if (!nested) {
        loading_ = false;
        finishProgress();
    }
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
    // A decoder waiting for bytes must not wait for a capture that is ending.
    queues_.setFeedOpen(false);
    stopCapture();
    event->accept();
}
