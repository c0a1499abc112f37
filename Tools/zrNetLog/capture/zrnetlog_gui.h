#pragma once

#include "capture/message_queues.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QProgressDialog;
class QTreeWidget;
class QTreeWidgetItem;
class PipeThread;

// The viewer's window: the decoded traffic as a searchable tree, the launch of
// a capture and the game client, and the loaders of saved logs. It owns the
// six queues that the capture thread and the loaders fill, and drains them on
// the GUI thread.
class zrNetLogGUI : public QMainWindow {
    Q_OBJECT

public:
    explicit zrNetLogGUI(QWidget* parent = nullptr);
    ~zrNetLogGUI() override;

    MessageQueues& queues() { return queues_; }
    QTreeWidget* tree() const { return tree_; }

    // Asks for the log file a loader opens; the default is the open-file
    // dialog. Tests replace it.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title)>;
    void setFileChooser(FileChooser chooser);

    // Loads and drains that take longer than this show a progress dialog.
    void setProgressDelay(qint64 milliseconds) { progressDelayMs_ = milliseconds; }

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

private:
    void createWidgets();
    void createConnections();
    void readSettings();
    void writeSettings();
    void loadLog(const QString& title, int protocolIndex);
    void stopCapture();
    bool keepDraining();
    void showProgress(const QString& label, int permille);
    void finishProgress();

    QTreeWidget* tree_ = nullptr;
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

    FileChooser chooseFile_;
    bool closing_ = false;
    bool loading_ = false;
    // Top nodes taken out of the tree by a Clear while a decoder may still
    // write into them; freed when the drain has returned.
    std::vector<QTreeWidgetItem*> clearedDuringDrain_;

    // Progress of a long load and drain.
    QProgressDialog* progress_ = nullptr;
    QElapsedTimer clock_;
    qint64 progressDelayMs_ = 1000;
    qint64 workStartedMs_ = 0;
    uint64_t drainTotalBytes_ = 0;
    unsigned messagesSinceCheck_ = 0;
};
