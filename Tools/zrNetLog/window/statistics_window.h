#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "window/traffic_statistics.h"

#include <cstdint>
#include <functional>

class QComboBox;
class QIODevice;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTimer;
class QTreeView;
class IoGraph;
class StatisticsTableModel;
class TrafficModel;

// The Statistics window: the statistics of every message the main window
// holds (whatever its display filter shows) as a sortable table per protocol
// and direction, and the I/O graph; counted in the background with their
// progress and a Cancel, kept up to date while a capture runs, exported as
// CSV and PNG. A double click on a row asks for the display filter of its
// messages; a click on the graph for the first message of the interval
// clicked. Counts only while shown. Must go before the model.
class StatisticsWindow : public QWidget {
    Q_OBJECT

public:
    enum class Tab { Messages, Graph };

    explicit StatisticsWindow(TrafficModel& model, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    void showTab(Tab tab);

    TrafficStatistics& statistics() const { return *statistics_; }
    QTreeView* table() const { return table_; }
    QSortFilterProxyModel* sortedRows() const { return sorted_; }
    IoGraph* graph() const { return graph_; }

    // Asks for the file an export writes; the default is the save-file
    // dialog. Tests replace it. An empty path: no export.
    using SaveChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;
    void setSaveChooser(SaveChooser chooser);
    // Countings that take longer than this show their progress.
    void setProgressDelay(qint64 milliseconds) { progressDelayMs_ = milliseconds; }

    // The table as shown (sorted as shown), one line per message name after a
    // line of column titles: RFC 4180 CSV.
    QByteArray tableCsv() const;

public slots:
    void onExportCsv();
    void onExportPng();
    void onCancelOrContinue();

signals:
    // The display filter text that shows a row's messages.
    void filterRequested(const QString& filterText);
    // The model's index of the message a click on the graph chose.
    void messageChosen(uint64_t modelIndex);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createWidgets();
    void createConnections();
    void updateStatus();
    void updateGraphControls();
    void onRowActivated(const QModelIndex& index);
    void onGraphClicked(uint64_t unwrappedStamp);
    bool writeFile(const QString& path, const std::function<bool(QIODevice&)>& write);

    TrafficModel& model_;
    // A child of the model: it goes when the model's pool has ended its tasks.
    QPointer<TrafficStatistics> statistics_;
    StatisticsTableModel* rows_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;

    QTabWidget* tabs_ = nullptr;
    QTreeView* table_ = nullptr;
    QPushButton* exportCsvButton_ = nullptr;
    IoGraph* graph_ = nullptr;
    QComboBox* measure_ = nullptr;
    QComboBox* interval_ = nullptr;
    QPushButton* resetZoomButton_ = nullptr;
    QPushButton* exportPngButton_ = nullptr;
    QLabel* viewLabel_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer* statusTimer_ = nullptr;

    SaveChooser chooseSave_;
    QElapsedTimer computing_;
    qint64 progressDelayMs_ = 1000;
};
