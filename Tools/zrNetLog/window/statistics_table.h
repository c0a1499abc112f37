#pragma once

#include <QAbstractItemModel>
#include <QFont>
#include <QString>

#include "window/traffic_statistics.h"

#include <vector>


// The statistics as a tree of rows: a row per protocol and direction, with a
// row per message name below it. Each column's text is shown; its value
// under SortRole is what the column sorts by (numbers as numbers, times on
// the unwrapped clock, blanks first). Follows the statistics as they change:
// new sections and names are inserted, the rest changes in place.
class StatisticsTableModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column {
        kMessage,
        kCount,
        kPayloadBytes,
        kShare,
        kFirst,
        kLast,
        kRequests,
        kAnswered,
        kUnanswered,
        kMinMs,
        kMeanMs,
        kMedianMs,
        kP95Ms,
        kMaxMs,
        kColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;
    // The display filter that selects a row's messages (under FilterRole).
    static constexpr int FilterRole = Qt::UserRole + 1;

    explicit StatisticsTableModel(const TrafficStatistics& statistics, QObject* parent = nullptr);

    // QAbstractItemModel:
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A text as wide as a column's usual widest, to size it by.
    static QString widestText(int column);

    // The line (queue index) of a section row's protocol and direction.
    int lineOf(const QModelIndex& sectionRow) const;

    // The protocol and direction as the table's section rows name them, and
    // a section row's text: the title with its invalid, over-budget and
    // incomplete messages where it has any.
    static QString sectionTitle(int line);
    static QString sectionRowText(int line, const TrafficStatistics::SectionStats& section);

private:
    void update();
    void resetRows();

    const TrafficStatistics& statistics_;
    // The lines of the sections shown, in the order they came, and how many
    // of each one's names are shown.
    std::vector<int> lines_;
    std::vector<int> shownNames_;
};
