#include "analysis/message_stats.h"

#include "analysis/message_names.h"
#include "analysis/protocol_names.h"
#include "protocol/payload_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

namespace {

std::vector<QString> sortedNames(const MessageStats::Section& section) {
    std::vector<QString> names(section.names.keyBegin(), section.names.keyEnd());
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray leftAligned(const QString& text, qsizetype width) { return text.leftJustified(width).toUtf8(); }

QByteArray rightAligned(const QString& text, qsizetype width) { return text.rightJustified(width).toUtf8(); }

}  // namespace

void MessageStats::addSection(int protocolIndex, int direction) {
    sections_[queueIndexOf(protocolIndex, direction)].listed = true;
}

void MessageStats::add(const DecodedMessage& message, std::optional<std::optional<int64_t>> requestOutcome) {
    Section& section = sections_[queueIndexOf(message.protocolIndex, message.direction)];
    section.listed = true;
    NameCounts& counts = section.names[messageNameOf(*message.top).toString()];
    if (counts.count == 0) counts.firstStamp = message.timeStamp;
    counts.lastStamp = message.timeStamp;
    ++counts.count;
    counts.payloadBytes += message.payloadBytes;
    if (requestOutcome) {
        if (*requestOutcome)
            counts.responses.addAnswered(**requestOutcome);
        else
            counts.responses.addUnanswered();
    }
    ++section.count;
    section.payloadBytes += message.payloadBytes;
    const MessageOutcome outcome = outcomeOf(*message.top);
    section.invalid += outcome.invalid ? 1 : 0;
    section.overBudget += outcome.overBudget ? 1 : 0;
    section.incomplete += outcome.incomplete ? 1 : 0;
}

const MessageStats::Section& MessageStats::section(int protocolIndex, int direction) const {
    return sections_[queueIndexOf(protocolIndex, direction)];
}

namespace {

// The columns of a section's table; the response-time columns only where
// the section has requests.
struct Column {
    const char* head;
    bool leftAligned;
};
constexpr Column kCountColumns[] = {{"Message", true}, {"Count", false}, {"Payload bytes", false},
                                    {"First", true},   {"Last", true}};
constexpr Column kResponseColumns[] = {{"Requests", false}, {"Answered", false}, {"Unanswered", false},
                                       {"Min ms", false},   {"Mean ms", false},  {"Median ms", false},
                                       {"P95 ms", false},   {"Max ms", false}};

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

// The response-time cells of a name; blanks for a name that is no request.
std::vector<QString> responseCells(const ResponseTimes& responses) {
    if (responses.count() == 0) return std::vector<QString>(std::size(kResponseColumns));
    std::vector<QString> cells{QString::number(responses.count()), QString::number(responses.answered()),
                               QString::number(responses.unanswered())};
    if (const std::optional<ResponseTimes::Summary> summary = responses.summary()) {
        cells.insert(cells.end(), {QString::number(summary->min), oneDecimal(summary->mean),
                                   oneDecimal(summary->median), QString::number(summary->p95),
                                   QString::number(summary->max)});
    }
    cells.resize(std::size(kResponseColumns));
    return cells;
}

}  // namespace

QByteArray MessageStats::text() const {
    const QString kAll = QStringLiteral("All messages");
    QByteArray out;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        for (int direction = 0; direction < kDirectionCount; ++direction) {
            const Section& section = sections_[queueIndexOf(protocolIndex, direction)];
            if (!section.listed) continue;
            std::vector<Column> columns(std::begin(kCountColumns), std::end(kCountColumns));
            bool requests = false;
            for (const NameCounts& counts : section.names) requests = requests || counts.responses.count() > 0;
            if (requests) columns.insert(columns.end(), std::begin(kResponseColumns), std::end(kResponseColumns));

            std::vector<std::vector<QString>> rows(1);
            for (const Column& column : columns) rows[0].push_back(QString::fromLatin1(column.head));
            for (const QString& name : sortedNames(section)) {
                const NameCounts& counts = section.names[name];
                std::vector<QString> row{name, QString::number(counts.count), QString::number(counts.payloadBytes),
                                         timeText(counts.firstStamp), timeText(counts.lastStamp)};
                if (requests) {
                    const std::vector<QString> cells = responseCells(counts.responses);
                    row.insert(row.end(), cells.begin(), cells.end());
                }
                rows.push_back(std::move(row));
            }
            rows.push_back({kAll, QString::number(section.count), QString::number(section.payloadBytes)});
            std::vector<qsizetype> widths(columns.size(), 0);
            for (auto& row : rows) {
                row.resize(columns.size());
                for (std::size_t cell = 0; cell < columns.size(); ++cell)
                    widths[cell] = std::max(widths[cell], row[cell].size());
            }

            if (!out.isEmpty()) out += '\n';
            out += QByteArray(kDumpProtocolNames[protocolIndex].shown) + ", " + kDumpDirectionNames[direction].shown +
                   '\n';
            for (const auto& row : rows) {
                QByteArray line = "  " + leftAligned(row[0], widths[0]);
                for (std::size_t cell = 1; cell < columns.size(); ++cell) {
                    line += "  ";
                    // Numbers to the right, times to the left.
                    line += columns[cell].leftAligned ? leftAligned(row[cell], widths[cell])
                                                      : rightAligned(row[cell], widths[cell]);
                }
                while (line.endsWith(' ')) line.chop(1);
                out += line + '\n';
            }
            out += "  Invalid: " + QByteArray::number(section.invalid) +
                   ", over budget: " + QByteArray::number(section.overBudget) +
                   ", incomplete: " + QByteArray::number(section.incomplete) + '\n';
        }
    }
    return out;
}

QByteArray MessageStats::json() const {
    QJsonArray sections;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        for (int direction = 0; direction < kDirectionCount; ++direction) {
            const Section& section = sections_[queueIndexOf(protocolIndex, direction)];
            if (!section.listed) continue;
            QJsonArray messages;
            for (const QString& name : sortedNames(section)) {
                const NameCounts& counts = section.names[name];
                QJsonObject message{
                    {"name", name},
                    {"count", qint64(counts.count)},
                    {"payloadBytes", qint64(counts.payloadBytes)},
                    {"firstStamp", qint64(counts.firstStamp)},
                    {"firstTime", timeText(counts.firstStamp)},
                    {"lastStamp", qint64(counts.lastStamp)},
                    {"lastTime", timeText(counts.lastStamp)},
                };
                const ResponseTimes& responses = counts.responses;
                if (responses.count() > 0) {
                    QJsonObject requests{{"count", qint64(responses.count())},
                                         {"answered", qint64(responses.answered())},
                                         {"unanswered", qint64(responses.unanswered())}};
                    if (const std::optional<ResponseTimes::Summary> summary = responses.summary())
                        requests.insert("responseMs", QJsonObject{{"min", qint64(summary->min)},
                                                                  {"mean", summary->mean},
                                                                  {"median", summary->median},
                                                                  {"p95", qint64(summary->p95)},
                                                                  {"max", qint64(summary->max)}});
                    message.insert("requests", requests);
                }
                messages.append(message);
            }
            sections.append(QJsonObject{
                {"protocol", kDumpProtocolNames[protocolIndex].shown},
                {"direction", kDumpDirectionNames[direction].option},
                {"messages", messages},
                {"count", qint64(section.count)},
                {"payloadBytes", qint64(section.payloadBytes)},
                {"invalid", qint64(section.invalid)},
                {"overBudget", qint64(section.overBudget)},
                {"incomplete", qint64(section.incomplete)},
            });
        }
    }
    return QJsonDocument(sections).toJson(QJsonDocument::Indented);
}
