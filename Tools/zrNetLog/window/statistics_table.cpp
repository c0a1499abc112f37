/*
 * Presents the running statistics as a two-level item model, with section rows on top and message
 * rows below them. Cell values are read from the statistics on request; the model itself keeps
 * only which sections are shown and how many names of each have been announced to the views. An
 * index tells its level by its internal id: 0 for a section row, the section's row plus one for a
 * message row. Message cells come from the column table, section cells from a switch. Changes
 * arrive by signal: update() announces new rows before they can be reached, and resetRows()
 * forgets them all.
 */
#include "window/statistics_table.h"

#include "analysis/display_filter.h"
#include "analysis/protocol_names.h"
#include "protocol/payload_readers.h"
#include "window/traffic_statistics.h"

#include <algorithm>
#include <optional>

namespace {

using NameStats = TrafficStatistics::NameStats;
using SectionStats = TrafficStatistics::SectionStats;

// A cell of a message row: its text, and the value it sorts by; nothing for a blank.
struct Cell {
    QString text;
    // A number in the numeric columns, so that 9 sorts before 10, which their texts would not do.
    QVariant key;
};
using CellOf = std::optional<Cell> (*)(const NameStats& name, const SectionStats& section);

// The cast gives QVariant one fixed integer type, whichever type uint64_t is on the platform.
std::optional<Cell> numberCell(uint64_t value) { return Cell{QString::number(value), qulonglong(value)}; }
// Only the text is rounded: 12.34 with one decimal shows as 12.3 but still sorts by 12.34.
std::optional<Cell> msCell(double value, int decimals) {
    return Cell{QString::number(value, 'f', decimals), value};
}
// Whole values lose their decimal: times 4 and 8 show 6, times 3 and 8 show 5.5.
std::optional<Cell> medianCell(double value) {
    // The median of an even count is the mean of the two middle values: a half at most.
    return Cell{value == double(int64_t(value)) ? QString::number(int64_t(value)) : QString::number(value, 'f', 1),
                value};
}
// A name without requests gets a blank instead of a 0.
std::optional<Cell> requestCell(const NameStats& name, uint64_t value) {
    if (name.requests == 0) return std::nullopt;
    return numberCell(value);
}
// Answered and unanswered stay blank until some request's pairing is known.
std::optional<Cell> settledCell(const NameStats& name, uint64_t value) {
    // Once one request is settled both columns show numbers, so a 0 here is a real count and not a
    // missing one.
    if (name.times.count() == 0) return std::nullopt;
    return numberCell(value);
}
// Calls get only when there is a summary, so the column functions below can pick their field
// without checking for one.
template <typename Get>
std::optional<Cell> summaryCell(const NameStats& name, Get get) {
    if (name.requests == 0 || !name.summary) return std::nullopt;
    return get(*name.summary);
}

// One column of the table. The cell function is a plain pointer, so the lambdas that fill it must
// capture nothing.
struct ColumnSpec {
    const char* title;
    const char* widest;   // a text as wide as the column's usual widest
    bool alignRight;
    CellOf cell;
};

// Indexed by the Column enum, so both must keep the same order. An entry missing at the end would
// still compile, leaving a null title and a null cell function that data() would call.
const ColumnSpec kColumns[StatisticsTableModel::kColumnCount] = {
    {"Message", "Cli2GateKeeper_AuthSrvIpAddressRequest", false,
     [](const NameStats& n, const SectionStats&) { return std::optional<Cell>(Cell{n.name, n.name}); }},
    {"Count", "99999999", true,
     [](const NameStats& n, const SectionStats&) { return numberCell(n.count); }},
    {"Payload bytes", "9999999999", true,
     [](const NameStats& n, const SectionStats&) { return numberCell(n.payloadBytes); }},
    {"Share", "100.00%", true,
     [](const NameStats& n, const SectionStats& s) {
         // The share is of the section's messages, not of all of them: 25 out of 200 show as
         // 12.50%.
         const double share = s.count == 0 ? 0.0 : 100.0 * double(n.count) / double(s.count);
         return std::optional<Cell>(Cell{QString::number(share, 'f', 2) + QLatin1Char('%'), share});
     }},
    {"First", "00000.000", false,
     [](const NameStats& n, const SectionStats&) {
         // Shows the stamp itself but sorts by the unwrapped clock, so a message that came after
         // the stamps wrapped round to small numbers still sorts as the later one.
         return std::optional<Cell>(Cell{timeText(n.firstStamp), qulonglong(n.firstUnwrapped)});
     }},
    {"Last", "00000.000", false,
     [](const NameStats& n, const SectionStats&) {
         return std::optional<Cell>(Cell{timeText(n.lastStamp), qulonglong(n.lastUnwrapped)});
     }},
    {"Requests", "9999999", true,
     [](const NameStats& n, const SectionStats&) { return requestCell(n, n.requests); }},
    {"Answered", "9999999", true,
     [](const NameStats& n, const SectionStats&) { return settledCell(n, n.times.answered()); }},
    {"Unanswered", "9999999", true,
     [](const NameStats& n, const SectionStats&) { return settledCell(n, n.times.unanswered()); }},
    {"Min ms", "99999", true,
     [](const NameStats& n, const SectionStats&) {
         return summaryCell(n, [](const ResponseTimes::Summary& s) { return msCell(double(s.min), 0); });
     }},
    {"Mean ms", "99999.9", true,
     [](const NameStats& n, const SectionStats&) {
         return summaryCell(n, [](const ResponseTimes::Summary& s) { return msCell(s.mean, 1); });
     }},
    {"Median ms", "99999.5", true,
     [](const NameStats& n, const SectionStats&) {
         return summaryCell(n, [](const ResponseTimes::Summary& s) { return medianCell(s.median); });
     }},
    {"P95 ms", "99999", true,
     [](const NameStats& n, const SectionStats&) {
         return summaryCell(n, [](const ResponseTimes::Summary& s) { return msCell(double(s.p95), 0); });
     }},
    {"Max ms", "99999", true,
     [](const NameStats& n, const SectionStats&) {
         return summaryCell(n, [](const ResponseTimes::Summary& s) { return msCell(double(s.max), 0); });
     }},
};

// Section rows come before the message rows' internal ids.
constexpr quintptr kSectionRow = 0;

// The earliest first and the latest last message of a section.
const NameStats* firstOf(const SectionStats& section) {
    // Each name already keeps its own first message, so the earliest of these is the section's.
    // The result points into section.names, so it is good only until that vector changes; it is
    // null for a section without names.
    const auto found = std::min_element(section.names.begin(), section.names.end(),
                                        [](const NameStats& a, const NameStats& b) {
                                            return a.firstUnwrapped < b.firstUnwrapped;
                                        });
    return found == section.names.end() ? nullptr : &*found;
}
const NameStats* lastOf(const SectionStats& section) {
    const auto found = std::max_element(section.names.begin(), section.names.end(),
                                        [](const NameStats& a, const NameStats& b) {
                                            return a.lastUnwrapped < b.lastUnwrapped;
                                        });
    return found == section.names.end() ? nullptr : &*found;
}

// The cells of a section row. Its sort key in the message column is the line, so sections order by
// protocol and direction there and not by their text, which changes as outcomes are counted.
std::optional<Cell> sectionCell(int line, const SectionStats& section, int column) {
    switch (column) {
    case StatisticsTableModel::kMessage: return Cell{StatisticsTableModel::sectionRowText(line, section), line};
    case StatisticsTableModel::kCount: return numberCell(section.count);
    case StatisticsTableModel::kPayloadBytes: return numberCell(section.payloadBytes);
    // The section is the whole that its names' shares are taken of.
    case StatisticsTableModel::kShare: return Cell{QStringLiteral("100.00%"), 100.0};
    case StatisticsTableModel::kFirst:
        if (const NameStats* first = firstOf(section))
            return Cell{timeText(first->firstStamp), qulonglong(first->firstUnwrapped)};
        return std::nullopt;
    case StatisticsTableModel::kLast:
        if (const NameStats* last = lastOf(section))
            return Cell{timeText(last->lastStamp), qulonglong(last->lastUnwrapped)};
        return std::nullopt;
    // The request and response time columns are kept per name only, so a section leaves them
    // blank.
    default: return std::nullopt;
    }
}

QString sectionFilter(int line) {
    const int protocolIndex = line / 2;
    const int direction = line % 2;
    return QStringLiteral("%1 and %2")
        .arg(QLatin1String(kDumpProtocolNames[protocolIndex].option), QLatin1String(kDumpDirectionNames[direction].option));
}

}  // namespace

// Keeps a reference, so the statistics must live as long as rows are asked for. The closing
// update() takes in sections that were listed before the signals were connected.
StatisticsTableModel::StatisticsTableModel(const TrafficStatistics& statistics, QObject* parent)
    : QAbstractItemModel(parent), statistics_(statistics) {
    connect(&statistics_, &TrafficStatistics::changed, this, &StatisticsTableModel::update);
    connect(&statistics_, &TrafficStatistics::reset, this, &StatisticsTableModel::resetRows);
    update();
}

QString StatisticsTableModel::sectionTitle(int line) {
    return QStringLiteral("%1, %2").arg(QLatin1String(kDumpProtocolNames[line / 2].shown),
                                        QLatin1String(kDumpDirectionNames[line % 2].shown));
}

// Outcomes that did not occur are left out: 2 invalid and 1 incomplete message add "(2 invalid, 1
// incomplete)" to the title.
QString StatisticsTableModel::sectionRowText(int line, const TrafficStatistics::SectionStats& section) {
    QStringList outcomes;
    if (section.invalid > 0) outcomes << tr("%1 invalid").arg(section.invalid);
    if (section.overBudget > 0) outcomes << tr("%1 over budget").arg(section.overBudget);
    if (section.incomplete > 0) outcomes << tr("%1 incomplete").arg(section.incomplete);
    const QString title = sectionTitle(line);
    return outcomes.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, outcomes.join(QStringLiteral(", ")));
}

// Expects an index of this model, so one from a sorting proxy has to be mapped back first. Gives
// -1 for an invalid index or a message row.
int StatisticsTableModel::lineOf(const QModelIndex& sectionRow) const {
    if (!sectionRow.isValid() || sectionRow.internalId() != kSectionRow) return -1;
    return lines_[std::size_t(sectionRow.row())];
}

QModelIndex StatisticsTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumnCount) return QModelIndex();
    if (!parent.isValid()) {
        if (std::size_t(row) >= lines_.size()) return QModelIndex();
        return createIndex(row, column, kSectionRow);
    }
    // Message rows have no children. The bound is the announced count and not names.size(),
    // because the statistics may already hold names that the views have not been told of.
    if (parent.internalId() != kSectionRow || row >= shownNames_[std::size_t(parent.row())]) return QModelIndex();
    // Children of section row 2 carry id 3; the plus one keeps those of row 0 apart from
    // kSectionRow.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex StatisticsTableModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kSectionRow) return QModelIndex();
    // Undoes the plus one of index(): id 3 leads back to section row 2. The parent is in column 0,
    // the only column under which rowCount() reports children.
    return createIndex(int(child.internalId() - 1), 0, kSectionRow);
}

int StatisticsTableModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(lines_.size());
    if (parent.internalId() != kSectionRow || parent.column() != 0) return 0;
    return shownNames_[std::size_t(parent.row())];
}

int StatisticsTableModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QVariant StatisticsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    const bool sectionRow = index.internalId() == kSectionRow;
    // Both levels lead to the section's line: a section row by its own row, a message row by the
    // parent row in its id.
    const int line = lines_[sectionRow ? std::size_t(index.row()) : std::size_t(index.internalId() - 1)];
    const SectionStats& section = statistics_.section(line);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (kColumns[index.column()].alignRight ? Qt::AlignRight : Qt::AlignLeft));
    // The answer does not depend on the column, so a click on any cell of a row finds the same
    // filter. The name goes through quoted() to become a literal of the filter language.
    if (role == FilterRole) {
        if (sectionRow) return sectionFilter(line);
        return QStringLiteral("name == ") + DisplayFilter::quoted(section.names[std::size_t(index.row())].name);
    }
    if (role == Qt::FontRole && sectionRow) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ToolTipRole && !sectionRow && index.column() >= kRequests) {
        const NameStats& name = section.names[std::size_t(index.row())];
        // Settled means answered or unanswered: of 10 requests with 7 settled, the tip says that 3
        // still wait.
        const uint64_t settled = name.times.count();
        if (name.requests > settled)
            return tr("%1 of these requests wait for their replies to be known").arg(name.requests - settled);
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != SortRole) return QVariant();
    const std::optional<Cell> cell = sectionRow
                                         ? sectionCell(line, section, index.column())
                                         : kColumns[index.column()].cell(section.names[std::size_t(index.row())], section);
    if (role == Qt::DisplayRole) return cell ? cell->text : QString();
    // Blanks sort before every number.
    return cell ? cell->key : QVariant(-1.0);
}

QString StatisticsTableModel::widestText(int column) { return QString::fromLatin1(kColumns[column].widest); }

QVariant StatisticsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return QVariant();
    // The titles are plain literals in the table, so they are translated each time they are asked
    // for.
    if (role == Qt::DisplayRole) return tr(kColumns[section].title);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (kColumns[section].alignRight ? Qt::AlignRight : Qt::AlignLeft));
    return QVariant();
}

// Works in two passes: the first adds sections that have become listed, the second adds the new
// names of every shown section and reports its cells as changed. Nothing is taken away here; only
// resetRows() does that.
void StatisticsTableModel::update() {
    for (int line = 0; line < IoBins::kLines; ++line) {
        // A section is added once and at the end, so existing rows keep their numbers, and with
        // them the internal ids of their message rows.
        if (!statistics_.section(line).listed || std::find(lines_.begin(), lines_.end(), line) != lines_.end())
            continue;
        beginInsertRows(QModelIndex(), int(lines_.size()), int(lines_.size()));
        lines_.push_back(line);
        // Starts at zero even if the section already has names, so that the second pass announces
        // them as inserted rows.
        shownNames_.push_back(0);
        endInsertRows();
    }
    for (std::size_t row = 0; row < lines_.size(); ++row) {
        const int names = int(statistics_.section(lines_[row]).names.size());
        const QModelIndex sectionIndex = index(int(row), 0);
        // Relies on new names being appended. With 3 shown and 5 present, rows 3 and 4 are
        // announced and rows 0 to 2 stay the names they were. The count changes between begin and
        // end, as Qt requires.
        if (names > shownNames_[row]) {
            beginInsertRows(sectionIndex, shownNames_[row], names - 1);
            shownNames_[row] = names;
            endInsertRows();
        }
        // The two corners of a dataChanged range must share a parent, so the section row and its
        // message rows are reported separately.
        emit dataChanged(sectionIndex, index(int(row), kColumnCount - 1));
        if (names > 0) emit dataChanged(index(0, 0, sectionIndex), index(names - 1, kColumnCount - 1, sectionIndex));
    }
}

// A model reset makes the views drop every index they hold; the next update() then builds the rows
// again from nothing.
void StatisticsTableModel::resetRows() {
    beginResetModel();
    lines_.clear();
    shownNames_.clear();
    endResetModel();
}
