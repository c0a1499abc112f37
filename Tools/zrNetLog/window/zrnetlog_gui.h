#pragma once

#include "window/traffic_source.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTimer;
class CaptureSink;
class CaptureDecoding;
class LogLoad;
class PipeThread;
class TrafficModel;
class TrafficView;
class TreeSearch;

// The viewer's window: the decoded traffic as a searchable tree, the launch of
// a capture and the game client, and the loaders of saved logs.
//
// The window keeps a small entry per message and the records the messages
// were read from; a message's tree is decoded again when it is opened,
// searched or copied. Decoding runs on threads of its own (a thread per
// queue of a capture or a load, a pool for the trees opened and searched), so
// the window stays responsive whatever arrives, and a message waiting for the
// rest of its bytes holds back no other queue.
class zrNetLogGUI : public QMainWindow {
    Q_OBJECT

public:
    explicit zrNetLogGUI(QWidget* parent = nullptr);
    ~zrNetLogGUI() override;

    TrafficView* view() const { return view_; }
    TrafficModel* model() const { return model_; }
    // Where the capture thread hands its records; tests feed it directly.
    CaptureSink& captureSink();

    // Asks for the log file a loader opens; the default is the open-file
    // dialog. Tests replace it.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title)>;
    void setFileChooser(FileChooser chooser);

    // Loads and searches that take longer than this show a progress dialog.
    void setProgressDelay(qint64 milliseconds) { progressDelayMs_ = milliseconds; }

    // Whether a log is being loaded, and whether a search runs.
    bool isLoading() const { return load_ != nullptr; }
    bool isSearching() const { return search_ != nullptr; }
    // Whether messages are still being decoded from a capture or a load.
    bool isDecoding() const;

public slots:
    void onLaunch();
    void onClear();
    // Shows the messages decoded since the last call.
    void addNodes();
    void onSearch();
    void onLoadGate();
    void onLoadAuth();
    void onLoadGame();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWidgets();
    void createTreeActions();
    void createConnections();
    void readSettings();
    void writeSettings();

    void noteNewEntries();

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

    void loadLog(const QString& title, int protocolIndex);
    void showLoadProgress();
    void cancelLoad();
    void finishLoad();
    void reportLoadProblem(const LogLoad& load);
    void setLoadButtonsEnabled(bool enabled);

    void stopCapture();

    TrafficModel* model_ = nullptr;
    TrafficView* view_ = nullptr;
    QLineEdit* clientPath_ = nullptr;
    QLineEdit* searchText_ = nullptr;
    QCheckBox* autoscroll_ = nullptr;

    QPushButton* clearButton_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* launchButton_ = nullptr;
    QPushButton* loadGateButton_ = nullptr;
    QPushButton* loadAuthButton_ = nullptr;
    QPushButton* loadGameButton_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* expandAllBelowAction_ = nullptr;
    QAction* collapseAllAction_ = nullptr;

    FileChooser chooseFile_;
    bool closing_ = false;

    std::unique_ptr<CaptureDecoding> live_;
    // Collects what the decoders have decoded, a few times a second at most.
    QTimer* collectTimer_ = nullptr;
    std::atomic<bool> collectAsked_{false};

    std::unique_ptr<LogLoad> load_;
    QTimer* loadTimer_ = nullptr;
    QProgressDialog* loadProgress_ = nullptr;

    std::unique_ptr<TreeSearch> search_;
    QTimer* searchTimer_ = nullptr;
    QProgressDialog* searchProgress_ = nullptr;

    // The action waiting for a tree that was still being decoded.
    struct PendingTreeAction {
        NodeRef node;
        TreeAction action;
    };
    std::optional<PendingTreeAction> pendingTreeAction_;

    QElapsedTimer clock_;
    qint64 loadStartedMs_ = 0;
    qint64 searchStartedMs_ = 0;
    qint64 progressDelayMs_ = 1000;
};
