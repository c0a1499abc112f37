#pragma once

#include "game/message_queues.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class PipeThread;
class TrafficTree;

// The viewer's window: the decoded traffic as a searchable tree, the launch of
// a capture and the game client, and the loaders of saved logs. It owns the
// six queues that the capture thread fills, and drains them on the GUI thread.
//
// The window stays responsive however much arrives: drains and loads run in
// slices of a few tens of milliseconds with the window's events processed in
// between, and decoded messages show after layouts of the tree spaced by what
// a layout costs, so that the tree takes a bounded share of the time. A loaded
// log is decoded from queues of its own, apart from a live capture.
class zrNetLogGUI : public QMainWindow {
    Q_OBJECT

public:
    explicit zrNetLogGUI(QWidget* parent = nullptr);
    ~zrNetLogGUI() override;

    MessageQueues& queues() { return queues_; }
    QTreeWidget* tree() const;

    // Asks for the log file a loader opens; the default is the open-file
    // dialog. Tests replace it.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title)>;
    void setFileChooser(FileChooser chooser);

    // Loads that take longer than this show a progress dialog.
    void setProgressDelay(qint64 milliseconds) { progressDelayMs_ = milliseconds; }

    // Whether a log is being loaded (the loader's call has not returned).
    bool isLoading() const { return load_ != nullptr; }

public slots:
    void onLaunch();
    void onClear();
    void addNodes();
    void onSearch();
    void onLoadGate();
    void onLoadAuth();
    void onLoadGame();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LoadJob;

    void createWidgets();
    void createTreeActions();
    void createConnections();
    void readSettings();
    void writeSettings();

    void searchBackwards();
    void search(bool backwards);
    void showSearchFound(bool found);
    void copySelection();
    void expandAllBelow();

    enum class SlicesUntil { LiveDrained, LoadEnded };
    void runSlices(SlicesUntil goal);
    void processEventsBetweenSlices();
    void scheduleDrain();
    bool withinSlice() const;
    void noteEventsProcessed();
    void waitForBytes();

    void showDecoded();
    void showDecodedSoon();
    void takeIntoTree(DisplayTree& decoded);

    void loadLog(const QString& title, int protocolIndex);
    bool runLoadSlice();
    void showLoadProgress();
    void cancelLoad();
    void finishLoad();
    void reportLoadProblem(const LoadJob& load);
    void setLoadButtonsEnabled(bool enabled);

    void stopCapture();

    TrafficTree* tree_ = nullptr;
    QLineEdit* clientPath_ = nullptr;
    QLineEdit* searchText_ = nullptr;
    QCheckBox* autoscroll_ = nullptr;
    MessageQueues queues_;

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

    // Spaces the layouts of the tree (see showDecoded).
    QTimer* showTimer_ = nullptr;
    qint64 lastShowCostMs_ = 0;
    qint64 lastShowEndMs_ = 0;
    bool shownDuringEvents_ = false;

    // Set while runSlices processes events; starts a drain for the records
    // left when a load's slices end during a flood.
    bool betweenSlices_ = false;
    QTimer* drainTimer_ = nullptr;

    QElapsedTimer clock_;
    qint64 eventsProcessedAtMs_ = 0;

    std::unique_ptr<LoadJob> load_;
    QProgressDialog* progress_ = nullptr;
    qint64 progressDelayMs_ = 1000;
};
