/*
 * Shows the statistics in a window of its own, with a sortable table and an I/O graph in tabs
 * above a status row. Counting is switched on when the window is shown and off when it is hidden
 * or destroyed. The traffic model owns the statistics object, so the handlers that use it check
 * the pointer first. Double-clicked rows and clicked graph times leave the window as signals
 * carrying a filter or a message. Both exports ask a replaceable chooser for a path and write
 * through one shared function.
 */
#include "window/statistics_window.h"

#include "window/csv_text.h"
#include "window/graph_intervals.h"
#include "window/io_graph.h"
#include "window/statistics_table.h"
#include "window/traffic_model.h"
#include "window/traffic_statistics.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The progress bar appears after a delay, which may run out with no change signal to notice it, so
// the status is also refreshed on a timer.
constexpr int kStatusIntervalMs = 100;
// Progress is scaled to this range because the bar takes int values, while the message counts are
// 64 bits wide.
constexpr int kProgressSteps = 1000;

}  // namespace

// The order matters: the connections use widgets that createWidgets() makes, and updateStatus()
// writes to them.
StatisticsWindow::StatisticsWindow(TrafficModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), statistics_(new TrafficStatistics(model, &model)) {
    setWindowTitle(tr("zrNetLog Statistics"));
    // The default chooser is a file dialog, which gives an empty path when cancelled. One set by
    // setSaveChooser() must do the same, since the exports take an empty path to mean no export.
    chooseSave_ = [](QWidget* owner, const QString& title, const QString& filter) {
        return QFileDialog::getSaveFileName(owner, title, QString(), filter);
    };
    createWidgets();
    createConnections();
    resize(1320, 680);
    updateStatus();
}

// The statistics belong to the model and can outlive the window, so they are told to stop counting
// for it.
StatisticsWindow::~StatisticsWindow() {
    if (statistics_) statistics_->setRunning(false);
}

void StatisticsWindow::createWidgets() {
    rows_ = new StatisticsTableModel(*statistics_, this);
    // The view works on this proxy and rows_ keeps its own order, so indexes from the table belong
    // to sorted_ and need mapping before rows_ can use them.
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(rows_);
    // Sorts by value; by the shown text, 10 would come before 9.
    sorted_->setSortRole(StatisticsTableModel::SortRole);

    // Pages and controls are made without a parent; the layouts and the tab widget adopt them when
    // they are added.
    auto* tablePage = new QWidget;
    auto* tableLayout = new QVBoxLayout(tablePage);
    auto* tableNote = new QLabel(tr("Every message the window holds is counted, whatever the display filter shows. "
                                    "Double-click a row to show only its messages."));
    tableNote->setWordWrap(true);
    table_ = new QTreeView;
    table_->setObjectName(QStringLiteral("statisticsTable"));
    table_->setModel(sorted_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(StatisticsTableModel::kMessage, Qt::AscendingOrder);
    table_->setUniformRowHeights(true);
    table_->setAlternatingRowColors(true);
    // A double-click asks for a filter, so it must not fold the section as well.
    table_->setExpandsOnDoubleClick(false);
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < StatisticsTableModel::kColumnCount; ++column) {
        const QString title = rows_->headerData(column, Qt::Horizontal).toString();
        // Message rows are indented below their section's row.
        const int indent = column == StatisticsTableModel::kMessage ? 2 * table_->indentation() : 0;
        // Takes the wider of the title and the sample text, plus 16 pixels of margin. The user can
        // still resize the column, as the header is interactive.
        table_->setColumnWidth(column, indent + 16 + std::max(table_->fontMetrics().horizontalAdvance(title),
                                                              table_->fontMetrics().horizontalAdvance(
                                                                  StatisticsTableModel::widestText(column))));
    }
    exportCsvButton_ = new QPushButton(tr("Export &CSV..."));
    auto* tableButtons = new QHBoxLayout;
    tableButtons->addStretch(1);
    tableButtons->addWidget(exportCsvButton_);
    tableLayout->addWidget(tableNote);
    tableLayout->addWidget(table_, 1);
    tableLayout->addLayout(tableButtons);

    auto* graphPage = new QWidget;
    auto* graphLayout = new QVBoxLayout(graphPage);
    measure_ = new QComboBox;
    measure_->addItems({tr("Messages"), tr("Payload bytes")});
    measure_->setObjectName(QStringLiteral("graphMeasure"));
    interval_ = new QComboBox;
    interval_->setObjectName(QStringLiteral("graphInterval"));
    // Auto sits at index 0, so entry n stands for graphIntervals()[n - 1]; the handler of this box
    // counts on that.
    interval_->addItem(tr("Auto"));
    for (const GraphInterval& interval : graphIntervals()) interval_->addItem(QString::fromLatin1(interval.name));
    resetZoomButton_ = new QPushButton(tr("&Reset zoom"));
    exportPngButton_ = new QPushButton(tr("Export &PNG..."));
    viewLabel_ = new QLabel;
    viewLabel_->setObjectName(QStringLiteral("graphView"));
    auto* showLabel = new QLabel(tr("&Show:"));
    showLabel->setBuddy(measure_);
    auto* intervalLabel = new QLabel(tr("&Interval:"));
    intervalLabel->setBuddy(interval_);
    auto* controls = new QHBoxLayout;
    controls->addWidget(showLabel);
    controls->addWidget(measure_);
    controls->addSpacing(12);
    controls->addWidget(intervalLabel);
    controls->addWidget(interval_);
    controls->addSpacing(12);
    controls->addWidget(resetZoomButton_);
    controls->addStretch(1);
    controls->addWidget(viewLabel_);
    controls->addSpacing(12);
    controls->addWidget(exportPngButton_);
    graph_ = new IoGraph(*statistics_);
    auto* graphNote = new QLabel(tr("Wheel: zoom around the cursor. Drag: zoom to a range. Click: show the first "
                                    "message of that interval in the main window."));
    graphNote->setWordWrap(true);
    graphLayout->addLayout(controls);
    graphLayout->addWidget(graph_, 1);
    graphLayout->addWidget(graphNote);

    // showTab() picks the pages by number, so Messages must stay first and the graph second.
    tabs_ = new QTabWidget;
    tabs_->addTab(tablePage, tr("&Messages"));
    tabs_->addTab(graphPage, tr("I/O &Graph"));

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("statisticsStatus"));
    progress_ = new QProgressBar;
    progress_->setRange(0, kProgressSteps);
    progress_->setMaximumWidth(240);
    cancelButton_ = new QPushButton(tr("Cancel"));
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(progress_);
    statusRow->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(statusRow);

    // Only set up here; showEvent() starts it and hideEvent() stops it, so a hidden window does no
    // polling.
    statusTimer_ = new QTimer(this);
    statusTimer_->setInterval(kStatusIntervalMs);
}

void StatisticsWindow::createConnections() {
    connect(table_, &QTreeView::doubleClicked, this, &StatisticsWindow::onRowActivated);
    // A section shows its messages as soon as it comes.
    connect(sorted_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // A valid parent means that message rows came in below a section; only new top rows need
        // expanding.
        if (parent.isValid()) return;
        for (int row = first; row <= last; ++row) table_->expand(sorted_->index(row, 0));
    });
    connect(exportCsvButton_, &QPushButton::clicked, this, &StatisticsWindow::onExportCsv);
    connect(exportPngButton_, &QPushButton::clicked, this, &StatisticsWindow::onExportPng);
    connect(cancelButton_, &QPushButton::clicked, this, &StatisticsWindow::onCancelOrContinue);
    connect(resetZoomButton_, &QPushButton::clicked, graph_, &IoGraph::resetZoom);
    // Follows the order in which the measures were added: 0 is Messages, 1 is Payload bytes.
    connect(measure_, &QComboBox::currentIndexChanged, this, [this](int index) {
        graph_->setMeasure(index == 0 ? IoBins::Measure::Messages : IoBins::Measure::Bytes);
    });
    connect(interval_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Besides Auto this covers -1, which Qt sends when no item is current. Index 1 gives the
        // first interval of the list.
        graph_->setFixedInterval(index <= 0 ? std::nullopt
                                            : std::optional<int64_t>(graphIntervals()[std::size_t(index - 1)].ms));
    });
    connect(graph_, &IoGraph::viewChanged, this, &StatisticsWindow::updateGraphControls);
    connect(graph_, &IoGraph::timeClicked, this, &StatisticsWindow::onGraphClicked);
    connect(statistics_, &TrafficStatistics::changed, this, &StatisticsWindow::updateStatus);
    connect(statistics_, &TrafficStatistics::reset, this, &StatisticsWindow::updateStatus);
    connect(statusTimer_, &QTimer::timeout, this, &StatisticsWindow::updateStatus);
}

void StatisticsWindow::showTab(Tab tab) { tabs_->setCurrentIndex(tab == Tab::Messages ? 0 : 1); }

void StatisticsWindow::setSaveChooser(SaveChooser chooser) { chooseSave_ = std::move(chooser); }

// Runs again each time the window is shown after being hidden. Starting the clock anew makes the
// progress bar wait out its full delay each time.
void StatisticsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!statistics_) return;
    statistics_->setRunning(true);
    statusTimer_->start();
    computing_.start();
    updateStatus();
}

void StatisticsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (statistics_) statistics_->setRunning(false);
    statusTimer_->stop();
}

// Brings the status row in line with one of three states: stopped by the user, counting, or done.
// It runs on every change signal and timer tick, so it derives everything from the statistics and
// keeps only the clock between calls.
void StatisticsWindow::updateStatus() {
    if (!statistics_) return;
    const TrafficStatistics& statistics = *statistics_;
    const uint64_t counted = statistics.countedMessages();
    const uint64_t all = statistics.modelMessages();
    const bool computing = statistics.isComputing() && !statistics.isStopped();
    // The clock is held at zero while nothing is being counted, so it measures the current stretch
    // of work only. Short bursts of new messages end before the delay does, and the bar does not
    // flash up for them.
    if (!computing) computing_.restart();
    QString text;
    if (statistics.isStopped())
        text = tr("Stopped after %1 of %2 messages").arg(counted).arg(all);
    else if (computing)
        text = tr("Counting messages: %1 of %2").arg(counted).arg(all);
    else
        text = tr("%1 messages counted").arg(counted);
    if (statistics.pendingRequests() > 0)
        text += tr("; %1 requests wait for their replies to be known").arg(statistics.pendingRequests());
    status_->setText(text);
    const bool showProgress = computing && computing_.elapsed() >= progressDelayMs_;
    // A stopped count stays visible whatever the clock says, and so does the button below, since
    // that is where the user can continue.
    progress_->setVisible(showProgress || statistics.isStopped());
    // 30 of 120 messages give 250 of 1000 steps. Without any messages the bar is full, which also
    // avoids dividing by zero.
    progress_->setValue(all == 0 ? kProgressSteps : int(double(counted) / double(all) * kProgressSteps));
    cancelButton_->setVisible(showProgress || statistics.isStopped());
    cancelButton_->setText(statistics.isStopped() ? tr("C&ontinue") : tr("Cancel"));
}

// One button serves both ways, depending on the state at the click. The restarted clock hides the
// bar after Continue until the delay has passed again.
void StatisticsWindow::onCancelOrContinue() {
    if (!statistics_) return;
    if (statistics_->isStopped())
        statistics_->resume();
    else
        statistics_->cancel();
    computing_.restart();
    updateStatus();
}

void StatisticsWindow::updateGraphControls() {
    const double unitsPerMs = double(kStampUnitsPerMs);
    const auto clock = [&](double stamp) {
        // Stamp units become milliseconds, then seconds; three decimals keep the milliseconds
        // visible.
        return QStringLiteral("%1 s").arg(stamp / unitsPerMs / 1000.0, 0, 'f', 3);
    };
    viewLabel_->setText(tr("%1 to %2, interval %3")
                            .arg(clock(graph_->viewFrom()), clock(graph_->viewTo()), intervalName(graph_->intervalMs())));
    resetZoomButton_->setEnabled(graph_->isZoomed());
}

void StatisticsWindow::onRowActivated(const QModelIndex& index) {
    // The proxy hands the role on to the source model, so the index needs no mapping here.
    const QString filter = index.data(StatisticsTableModel::FilterRole).toString();
    if (!filter.isEmpty()) emit filterRequested(filter);
}

void StatisticsWindow::onGraphClicked(uint64_t unwrappedStamp) {
    if (!statistics_) return;
    // Nothing is emitted when no message lies at or after the clicked time.
    if (const auto message = statistics_->timeline().firstAtOrAfter(model_, unwrappedStamp)) emit messageChosen(*message);
}

// Walks the proxy, so the rows come out in the order the table is sorted in, with the texts it
// shows. Section rows get no line of their own; their protocol and direction lead each message
// line instead, and their totals are left out.
QByteArray StatisticsWindow::tableCsv() const {
    QStringList titles{tr("Protocol"), tr("Direction")};
    for (int column = 0; column < StatisticsTableModel::kColumnCount; ++column)
        titles << sorted_->headerData(column, Qt::Horizontal).toString();
    QByteArray csv = csvLine(titles);
    for (int sectionRow = 0; sectionRow < sorted_->rowCount(); ++sectionRow) {
        const QModelIndex section = sorted_->index(sectionRow, 0);
        // lineOf() reads the internal id and row of the source model, hence the mapping.
        const int line = rows_->lineOf(sorted_->mapToSource(section));
        const QString title = StatisticsTableModel::sectionTitle(line);
        // Splits the title where sectionTitle() joined it: "A, B" gives A and B. A protocol name
        // that itself contained a comma and a space would be cut too early.
        const QString protocol = title.section(QStringLiteral(", "), 0, 0);
        const QString direction = title.section(QStringLiteral(", "), 1);
        for (int row = 0; row < sorted_->rowCount(section); ++row) {
            QStringList fields{protocol, direction};
            for (int column = 0; column < StatisticsTableModel::kColumnCount; ++column)
                fields << sorted_->index(row, column, section).data().toString();
            csv += csvLine(fields);
        }
    }
    return csv;
}

// Writes the whole file or leaves what was there; a failure is named in a box.
bool StatisticsWindow::writeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    // QSaveFile collects the data apart from the target and replaces it only on commit, so a
    // failure halfway leaves an existing file as it was.
    QSaveFile file(path);
    // The text doubles as the result: empty means opened, written and committed. So a writer that
    // fails without an error text from the device still has to get a message, or its failure would
    // pass for success.
    QString error;
    if (!file.open(QIODevice::WriteOnly))
        error = file.errorString();
    else if (!write(file))
        error = file.errorString().isEmpty() ? tr("The data could not be written") : file.errorString();
    else if (!file.commit())
        error = file.errorString();
    if (error.isEmpty()) return true;
    file.cancelWriting();
    QMessageBox box(QMessageBox::Critical, tr("Error"), tr("Cannot write the export"), QMessageBox::Ok, this);
    box.setInformativeText(QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(path), error));
    box.exec();
    return false;
}

void StatisticsWindow::onExportCsv() {
    const QString path = chooseSave_(this, tr("Export Statistics as CSV"), tr("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // Built after the dialog has closed, so it includes what was counted while the dialog was
    // open.
    const QByteArray csv = tableCsv();
    // A short write counts as a failure, so a cut-off table is not committed.
    writeFile(path, [&](QIODevice& file) { return file.write(csv) == csv.size(); });
}

void StatisticsWindow::onExportPng() {
    const QString path = chooseSave_(this, tr("Export I/O Graph as PNG"), tr("PNG image (*.png)"));
    if (path.isEmpty()) return;
    // Renders the graph widget as it stands, so the image has its present size, zoom, measure and
    // interval.
    const QImage image = graph_->grab().toImage();
    writeFile(path, [&](QIODevice& file) { return image.save(&file, "PNG"); });
}
