#pragma once

#include "window/delayed_progress.h"
#include "window/log_load.h"
#include "window/traffic_source.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QTimer;
class CaptureSink;
class CaptureDecoding;
class DisplayedMessages;
class MessageExport;
class PipeThread;
class StatisticsWindow;
class TrafficModel;
class TrafficView;
class TreeSearch;

// The viewer's window: the decoded traffic as a searchable tree, the launch of
// a capture and the game client, and the loaders of saved logs.
//
// The window keeps a small entry per message and the records the messages
// were read from; a message's tree is decoded again when it is opened,
// searched, filtered, copied or exported. Decoding runs on threads of its own
// (a thread per queue of a capture or a load, a pool for the trees opened,
// searched, filtered and exported), so the window stays responsive whatever
// arrives, and a message waiting for the rest of its bytes holds back no
// other queue.
class zrNetLogGUI : public QMainWindow {
    Q_OBJECT

public:
    explicit zrNetLogGUI(QWidget* parent = nullptr);
    ~zrNetLogGUI() override;

    TrafficView* view() const { return view_; }
    // Every message the window holds, and those its tree shows (all, or
    // those the display filter keeps).
    TrafficModel* model() const { return model_; }
    DisplayedMessages* displayed() const { return displayed_; }
    // Where the capture thread hands its records; tests feed it directly.
    CaptureSink& captureSink();

    // Asks for the log file a loader opens; the default is the open-file
    // dialog. Tests replace it.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title)>;
    void setFileChooser(FileChooser chooser);
    // Asks for the capture folder to open; the default is the folder dialog.
    void setFolderChooser(FileChooser chooser);
    // Asks for the file an export writes, and whether as JSON; the default is
    // the save-file dialog. An empty path: no export.
    using ExportChooser = std::function<QString(QWidget* parent, const QString& title, bool& json)>;
    void setExportChooser(ExportChooser chooser);

    // Loads and searches that take longer than this show a progress dialog.
    void setProgressDelay(qint64 milliseconds) { progressDelayMs_ = milliseconds; }

    // Opens log files and capture folders, as the command line and a drop do:
    // the protocol of a file from its name (or the one given); a folder stands
    // for the logs it holds. One file shows its client-to-server messages,
    // then its server-to-client ones; a folder or several files one timeline.
    // What cannot be opened is reported in a box. While a load runs, the
    // request waits for it.
    void openPaths(const QStringList& paths, std::optional<int> protocol = std::nullopt);
    // The files and folders opened lately, the newest first.
    QStringList recentPaths() const;

    // Whether a log is being loaded, whether a search runs, whether the
    // display filter is being applied, whether an export runs.
    bool isLoading() const { return load_ != nullptr; }
    bool isSearching() const { return search_ != nullptr; }
    bool isFiltering() const { return filtering_; }
    bool isExporting() const { return export_ != nullptr; }
    // Whether messages are still being decoded from a capture or a load.
    bool isDecoding() const;

    // The Statistics window, once the Statistics menu has opened it.
    StatisticsWindow* statisticsWindow() const { return statistics_; }
    // Opens the Statistics window on its table (0) or its I/O graph (1).
    void showStatistics(int tab);
    // Puts a display filter in the filter bar and applies it.
    void setFilterText(const QString& text);
    // Makes the message current (the model's index), or, where the filter
    // hides it, the first shown after it; scrolls it into view.
    void goToMessage(uint64_t modelIndex);

public slots:
    void onLaunch();
    void onClear();
    // Shows the messages decoded since the last call.
    void addNodes();
    void onSearch();
    void onLoadGate();
    void onLoadAuth();
    void onLoadGame();
    void onOpenFolder();
    // Applies the text of the filter bar; an empty bar shows every message.
    void onApplyFilter();
    void onExport();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Files to load together, in the order of the load.
    struct OpenRequest {
        struct Log {
            QString path;
            int protocolIndex;
        };
        std::vector<Log> logs;
        LogLoad::Order order = LogLoad::Order::ByDirection;
        // What the user named, for the Recent menu, with a protocol where the
        // name does not tell it.
        struct RecentEntry {
            QString path;
            std::optional<int> protocolIndex;
        };
        std::vector<RecentEntry> recent;
    };

    void createWidgets();
    void createMenus();
    void createTreeActions();
    void createConnections();
    void readSettings();
    void writeSettings();

    void noteNewEntries();
    void refreshPairings();
    void onShownMessagesAppended();
    void updateMessageCount();

    void search(bool backwards);
    void finishSearch(std::optional<NodeRef> found, std::shared_ptr<const DisplayTree> tree);
    void cancelSearch();
    void showSearchProgress();
    void endSearchProgress();
    void showSearchFound(bool found);

    // Runs the action on the current node's message tree: at once when it is
    // decoded in time, else when it is (the view shows that it waits).
    using TreeAction = std::function<void(std::shared_ptr<const DisplayTree> tree, NodeRef node)>;
    void withCurrentTree(TreeAction action);
    void copySelection();
    void expandAllBelow();
    void followPairing(NodeRef node);

    void loadLog(const QString& title, int protocolIndex);
    void startOpen(OpenRequest request);
    void startNextOpen();
    void showLoadProgress();
    void cancelLoad();
    void finishLoad();
    void reportLoadProblem(const LogLoad& load, std::size_t file);
    void setLoadButtonsEnabled(bool enabled);

    void addRecent(const std::vector<OpenRequest::RecentEntry>& entries);
    void removeRecent(const QString& path);
    void updateRecentMenu();

    void setFilterError(const QString& text);
    void clearFilterError();
    void finishFilter();
    void cancelFilter();
    void showFilterProgress();
    void endFilterProgress();

    void showExportProgress();
    void cancelExport();
    void finishExport();

    void stopCapture();

    TrafficModel* model_ = nullptr;
    DisplayedMessages* displayed_ = nullptr;
    StatisticsWindow* statistics_ = nullptr;
    TrafficView* view_ = nullptr;
    QLineEdit* clientPath_ = nullptr;
    QLineEdit* searchText_ = nullptr;
    QCheckBox* autoscroll_ = nullptr;
    QLineEdit* filterText_ = nullptr;
    QLabel* filterStatus_ = nullptr;

    QPushButton* clearButton_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* filterButton_ = nullptr;
    QPushButton* launchButton_ = nullptr;
    QPushButton* loadGateButton_ = nullptr;
    QPushButton* loadAuthButton_ = nullptr;
    QPushButton* loadGameButton_ = nullptr;
    QAction* openFolderAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* expandAllBelowAction_ = nullptr;
    QAction* collapseAllAction_ = nullptr;

    FileChooser chooseFile_;
    FileChooser chooseFolder_;
    ExportChooser chooseExport_;
    bool closing_ = false;

    std::unique_ptr<CaptureDecoding> live_;
    // Collects what the decoders have decoded, a few times a second at most.
    QTimer* collectTimer_ = nullptr;
    std::atomic<bool> collectAsked_{false};

    std::unique_ptr<LogLoad> load_;
    std::deque<OpenRequest> waitingOpens_;
    DelayedProgress loadProgress_;

    std::unique_ptr<TreeSearch> search_;
    DelayedProgress searchProgress_;

    // The display filter being applied, and the message (the model's index)
    // and node that were current when it was set, to be found again.
    bool filtering_ = false;
    std::optional<NodeRef> filterAnchor_;
    DelayedProgress filterProgress_;

    std::unique_ptr<MessageExport> export_;
    DelayedProgress exportProgress_;

    // The action waiting for a tree that was still being decoded.
    struct PendingTreeAction {
        NodeRef node;
        TreeAction action;
    };
    std::optional<PendingTreeAction> pendingTreeAction_;

    qint64 progressDelayMs_ = 1000;
};
