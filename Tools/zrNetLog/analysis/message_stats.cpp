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

void MessageStats::add(const DecodedMessage& message) {
    Section& section = sections_[queueIndexOf(message.protocolIndex, message.direction)];
    section.listed = true;
    NameCounts& counts = section.names[messageNameOf(*message.top).toString()];
    if (counts.count == 0) counts.firstStamp = message.timeStamp;
    counts.lastStamp = message.timeStamp;
    ++counts.count;
    counts.payloadBytes += message.payloadBytes;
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

QByteArray MessageStats::text() const {
    const QString kName = QStringLiteral("Message");
    const QString kAll = QStringLiteral("All messages");
    const QString kHeads[] = {QStringLiteral("Count"), QStringLiteral("Payload bytes"), QStringLiteral("First"),
                              QStringLiteral("Last")};
    QByteArray out;
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        for (int direction = 0; direction < kDirectionCount; ++direction) {
            const Section& section = sections_[queueIndexOf(protocolIndex, direction)];
            if (!section.listed) continue;
            struct Row { QString cells[5]; };
            std::vector<Row> rows{{{kName, kHeads[0], kHeads[1], kHeads[2], kHeads[3]}}};
            for (const QString& name : sortedNames(section)) {
                const NameCounts& counts = section.names[name];
                rows.push_back({{name, QString::number(counts.count), QString::number(counts.payloadBytes),
                                 timeText(counts.firstStamp), timeText(counts.lastStamp)}});
            }
            rows.push_back({{kAll, QString::number(section.count), QString::number(section.payloadBytes)}});
            qsizetype widths[5] = {};
            for (const Row& row : rows)
                for (int cell = 0; cell < 5; ++cell) widths[cell] = std::max(widths[cell], row.cells[cell].size());

            if (!out.isEmpty()) out += '\n';
            out += QByteArray(kDumpProtocolNames[protocolIndex].shown) + ", " + kDumpDirectionNames[direction].shown +
                   '\n';
            for (const Row& row : rows) {
                QByteArray line = "  " + leftAligned(row.cells[0], widths[0]);
                for (int cell = 1; cell < 5; ++cell) {
                    line += "  ";
                    // Numbers to the right, times to the left.
                    line += cell < 3 ? rightAligned(row.cells[cell], widths[cell])
                                     : leftAligned(row.cells[cell], widths[cell]);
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
                messages.append(QJsonObject{
                    {"name", name},
                    {"count", qint64(counts.count)},
                    {"payloadBytes", qint64(counts.payloadBytes)},
                    {"firstStamp", qint64(counts.firstStamp)},
                    {"firstTime", timeText(counts.firstStamp)},
                    {"lastStamp", qint64(counts.lastStamp)},
                    {"lastTime", timeText(counts.lastStamp)},
                });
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
