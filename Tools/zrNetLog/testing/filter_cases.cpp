#include "testing/filter_cases.h"

#include "capture/log_file.h"
#include "capture/net_log_header.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

using Message = FilterCaseMessage;

// The test's reading of the language, kept apart from the filter's code: the
// plainest way to say each rule over the printed lines.

// The name after the time text and the arrow.
QString nameOf(const Message& m) { return m.lines.front().text.section(QLatin1Char(' '), 2); }

// The name, and for a Game message's propagated buffer the class of the
// object below its type and the first "Game Message: " line within that
// object.
std::vector<QString> namesOf(const Message& m) {
    std::vector<QString> names{nameOf(m)};
    if (m.protocolIndex != kGame || !names[0].endsWith(QLatin1String("_PropagateBuffer")) || m.lines.size() < 3 ||
        !m.lines[1].text.startsWith(QLatin1String("Type: ")) || m.lines[2].depth != 1)
        return names;
    names.push_back(m.lines[2].text);
    for (std::size_t i = 3; i < m.lines.size() && m.lines[i].depth > 1; ++i) {
        if (m.lines[i].text.startsWith(QLatin1String("Game Message: "))) {
            names.push_back(m.lines[i].text.mid(14));
            break;
        }
    }
    return names;
}

bool nameMatches(const Message& m, const std::function<bool(const QString&)>& holds) {
    const std::vector<QString> names = namesOf(m);
    return std::any_of(names.begin(), names.end(), holds);
}

bool anyLineContains(const Message& m, const QString& text) {
    return std::any_of(m.lines.begin(), m.lines.end(),
                       [&](const FilterCaseLine& line) { return line.text.contains(text, Qt::CaseInsensitive); });
}

// The values of the lines below the top line whose label (the text before
// the first ": ") is the label.
std::vector<QString> valuesOf(const Message& m, const QString& label) {
    std::vector<QString> values;
    for (std::size_t i = 1; i < m.lines.size(); ++i) {
        const QString& text = m.lines[i].text;
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        if (colon >= 0 && text.left(colon) == label) values.push_back(text.mid(colon + 2));
    }
    return values;
}

bool anyValue(const Message& m, const char* label, const std::function<bool(const QString&)>& holds) {
    const std::vector<QString> values = valuesOf(m, QString::fromUtf8(label));
    return std::any_of(values.begin(), values.end(), holds);
}

// A value's first word as a number: decimal, with a sign and a fraction, or
// 0x hexadecimal.
std::optional<long double> numberOf(const QString& value) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression fraction(QStringLiteral("^[+-]?[0-9]+\\.[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9a-fA-F]+$"));
    const QString word = value.section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    if (hex.match(word).hasMatch()) {
        const qulonglong number = word.mid(2).toULongLong(&ok, 16);
        if (ok) return (long double)number;
    } else if (decimal.match(word).hasMatch()) {
        if (word.startsWith(QLatin1Char('-'))) {
            const qlonglong number = word.toLongLong(&ok);
            if (ok) return (long double)number;
        } else {
            const qulonglong number = word.toULongLong(&ok);
            if (ok) return (long double)number;
        }
    } else if (fraction.match(word).hasMatch()) {
        return (long double)word.toDouble();
    }
    return std::nullopt;
}

bool anyNumber(const Message& m, const char* label, const std::function<bool(long double)>& holds) {
    return anyValue(m, label, [&](const QString& value) {
        const auto number = numberOf(value);
        return number && holds(*number);
    });
}

bool isRed(const FilterCaseLine& line) { return line.red; }

bool isIncomplete(const Message& m) {
    return std::any_of(m.lines.begin() + 1, m.lines.end(), [](const FilterCaseLine& line) {
        return line.depth == 1 && line.red && line.text == QLatin1String("Message incomplete: no more data");
    });
}

bool hasPairingLine(const Message& m, const QString& start) {
    return std::any_of(m.lines.begin() + 1, m.lines.end(),
                       [&](const FilterCaseLine& line) { return line.depth == 1 && line.text.startsWith(start); });
}

// The milliseconds of the first "[Reply: TIME <-- NAME, N ms]" line; -1 when none.
long long firstReplyMs(const Message& m) {
    for (auto line = m.lines.begin() + 1; line != m.lines.end(); ++line) {
        if (line->depth != 1 || !line->text.startsWith("[Reply: ")) continue;
        const qsizetype comma = line->text.lastIndexOf(", ");
        return line->text.mid(comma + 2).chopped(4).toLongLong();
    }
    return -1;
}

bool isC2s(const Message& m) { return m.direction == 0; }

const FilterCase kCases[] = {
    // Tests of the top line.
    {"gatekeeper", 0, nullptr, [](const Message& m) { return m.protocolIndex == kGateKeeper; }},
    {"auth", 0, nullptr, [](const Message& m) { return m.protocolIndex == kAuth; }},
    {"game", 0, nullptr, [](const Message& m) { return m.protocolIndex == kGame; }},
    {"c2s", 0, nullptr, [](const Message& m) { return isC2s(m); }},
    {"s2c", 0, nullptr, [](const Message& m) { return !isC2s(m); }},
    {"invalid", 0, nullptr, [](const Message& m) { return isRed(m.lines.front()); }},
    // Tests of the tree.
    {"incomplete", 0, nullptr, isIncomplete},
    {"name ~ \"Cli2Auth_*\"", 0, nullptr,
     [](const Message& m) { return nameMatches(m, [](const QString& n) { return n.startsWith("Cli2Auth_"); }); }},
    {"name == \"Cli2GateKeeper_PingRequest\"", 0, nullptr,
     [](const Message& m) { return nameMatches(m, [](const QString& n) { return n == "Cli2GateKeeper_PingRequest"; }); }},
    {"name ~ \"zrNetMsgSDL*\"", 0, nullptr,
     [](const Message& m) { return nameMatches(m, [](const QString& n) { return n.startsWith("zrNetMsgSDL"); }); }},
    {"name == zrLoadAvatarMsg", 0, nullptr,
     [](const Message& m) { return nameMatches(m, [](const QString& n) { return n == "zrLoadAvatarMsg"; }); }},
    {"name ~ \"*Reply\" && s2c", 0, nullptr,
     [](const Message& m) { return !isC2s(m) && nameMatches(m, [](const QString& n) { return n.endsWith("Reply"); }); }},
    {"text contains \"abc\"", 0, nullptr, [](const Message& m) { return anyLineContains(m, "abc"); }},
    {"text contains \"NADIA\"", 0, nullptr, [](const Message& m) { return anyLineContains(m, "nadia"); }},
    // Fields.
    {"\"Player ID\" == 1234", 0, nullptr, [](const Message& m) { return anyNumber(m, "Player ID", [](long double n) { return n == 1234; }); }},
    {"\"Player ID\" > 990000", 0, nullptr,
     [](const Message& m) { return anyNumber(m, "Player ID", [](long double n) { return n > 990000; }); }},
    {"\"Player ID\" != 1234", 0, nullptr,
     [](const Message& m) { return anyNumber(m, "Player ID", [](long double n) { return n != 1234; }); }},
    {"\"Result\" != 0", 0, nullptr,
     [](const Message& m) { return anyValue(m, "Result", [](const QString& v) { return v != "kNetSuccess"; }); }},
    {"\"Result\" == kNetSuccess and s2c", 0, nullptr,
     [](const Message& m) { return !isC2s(m) && anyValue(m, "Result", [](const QString& v) { return v == "kNetSuccess"; }); }},
    {"\"Payload\" > 100", 0, nullptr, [](const Message& m) { return anyNumber(m, "Payload", [](long double n) { return n > 100; }); }},
    {"\"Payload\" >= 60", 0, nullptr, [](const Message& m) { return anyNumber(m, "Payload", [](long double n) { return n >= 60; }); }},
    {"\"Ping Time\" < 1000", 0, nullptr,
     [](const Message& m) { return anyNumber(m, "Ping Time", [](long double n) { return n < 1000; }); }},
    {"\"Contents\" == 0x00003000", 0, nullptr,
     [](const Message& m) { return anyNumber(m, "Contents", [](long double n) { return n == 0x3000; }); }},
    {"\"Account Name\" contains \"ren\"", 0, nullptr,
     [](const Message& m) { return anyValue(m, "Account Name", [](const QString& v) { return v.contains("ren", Qt::CaseInsensitive); }); }},
    {"\"Account Name\" ~ \"*@example.net\" and not \"Account Name\" ~ \"[A-M]*\"", 0, nullptr,
     [](const Message& m) {
         return anyValue(m, "Account Name", [](const QString& v) { return v.endsWith("@example.net"); }) &&
                !anyValue(m, "Account Name", [](const QString& v) { return !v.isEmpty() && v[0] >= 'A' && v[0] <= 'M'; });
     }},
    {"\"Age Filename\" ~ \"Court*\"", 0, nullptr,
     [](const Message& m) { return anyValue(m, "Age Filename", [](const QString& v) { return v.startsWith("Court"); }); }},
    {"\"Node Type\" == Folder", 0, nullptr,
     [](const Message& m) { return anyValue(m, "Node Type", [](const QString& v) { return v == "Folder"; }); }},
    {"\"Trans ID\"", 0, nullptr, [](const Message& m) { return !valuesOf(m, "Trans ID").empty(); }},
    {"\"Node ID\" >= 1500 and auth", 0, nullptr,
     [](const Message& m) { return m.protocolIndex == kAuth && anyNumber(m, "Node ID", [](long double n) { return n >= 1500; }); }},
    // Combinations.
    {"c2s and not auth", 0, nullptr, [](const Message& m) { return isC2s(m) && m.protocolIndex != kAuth; }},
    {"(gatekeeper || game) && !c2s", 0, nullptr,
     [](const Message& m) { return m.protocolIndex != kAuth && !isC2s(m); }},
    {"auth or game and c2s", 0, nullptr,
     [](const Message& m) { return m.protocolIndex == kAuth || (m.protocolIndex == kGame && isC2s(m)); }},
    {"\"Trans ID\" and not \"Result\"", 0, nullptr,
     [](const Message& m) { return !valuesOf(m, "Trans ID").empty() && valuesOf(m, "Result").empty(); }},
    {"not (c2s or s2c)", 0, nullptr, [](const Message&) { return false; }},
    {"invalid or incomplete", 0, nullptr, [](const Message& m) { return isRed(m.lines.front()) || isIncomplete(m); }},
    {"game and (\"Player ID\" > 990000 or \"Age Filename\" ~ \"Court*\")", 0, nullptr,
     [](const Message& m) {
         return m.protocolIndex == kGame && (anyNumber(m, "Player ID", [](long double n) { return n > 990000; }) ||
                                            anyValue(m, "Age Filename", [](const QString& v) { return v.startsWith("Court"); }));
     }},
    // Pairing.
    {"noreply", 0, nullptr, [](const Message& m) { return hasPairingLine(m, "[No reply]"); }, true},
    {"reply_ms > 100 or noreply", 0, nullptr,
     [](const Message& m) { return firstReplyMs(m) > 100 || hasPairingLine(m, "[No reply]"); }, true},
    {"reply_ms <= 5 and auth", 0, nullptr,
     [](const Message& m) { return m.protocolIndex == kAuth && firstReplyMs(m) >= 0 && firstReplyMs(m) <= 5; }, true},
    {"text contains \"[No request]\"", 0, nullptr, [](const Message& m) { return hasPairingLine(m, "[No request]"); },
     true},
    // Syntax errors.
    {"", 1, "empty filter", nullptr},
    {"   ", 1, "empty filter", nullptr},
    {"c2s and", 8, "expected a test after 'and'", nullptr},
    {"not", 4, "expected a test after 'not'", nullptr},
    {"()", 2, "expected a test, found ')'", nullptr},
    {"\"Player ID\" ==", 15, "expected a value after '=='", nullptr},
    {"\"Player ID\" = 5", 13, "'=' is not an operator: write '==' to compare", nullptr},
    {"c2s & auth", 5, "'&' is not an operator: write '&&' or 'and'", nullptr},
    {"c2s | auth", 5, "'|' is not an operator: write '||' or 'or'", nullptr},
    {"(c2s or s2c", 12, "expected ')' to close the '(' at column 1", nullptr},
    {"(c2s s2c)", 6, "expected 'and', 'or' or ')', found 's2c'", nullptr},
    {"c2s)", 4, "')' without its '('", nullptr},
    {"c2s auth", 5, "expected 'and', 'or' or the end of the filter, found 'auth'", nullptr},
    {"c2s AND auth", 5, "expected 'and', 'or' or the end of the filter, found 'AND' (keywords are lower case)", nullptr},
    {"C2S", 1, "'C2S' is not a test: keywords are lower case ('c2s')", nullptr},
    {"Result == 0", 1, "unknown test 'Result': a field's label goes in double quotes, as \"Result\"", nullptr},
    {"c2s == 1", 5, "'c2s' is a test of its own: it takes no '=='", nullptr},
    {"\"Account Name\" contains \"ren", 25, "string without its closing '\"'", nullptr},
    {"\"a\\n\"", 3, "unknown escape '\\n' in a string: only \\\" and \\\\ are escapes", nullptr},
    {"name contains \"x\"", 6, "expected '~' or '==' after 'name', found 'contains'", nullptr},
    {"text == \"x\"", 6, "expected 'contains' after 'text', found '=='", nullptr},
    {"reply_ms > soon", 12, "expected a number after '>', found 'soon'", nullptr},
    {"reply_ms", 9, "expected '==', '!=', '<', '<=', '>' or '>=' after 'reply_ms'", nullptr},
    {"\"Command\" == game", 14, "expected a value after '==', found the keyword 'game' (write \"game\" for the text)", nullptr},
    {"\"Łódź\" == ", 11, "expected a value after '=='", nullptr},
    {"\"Node Type\" ~", 14, "expected a value after '~'", nullptr},
};

void writeEntries(const QString& path, const std::vector<std::pair<int, std::vector<uint8_t>>>& entries) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    uint32_t stamp = 10000000;
    for (const auto& [direction, payload] : entries) writeLogEntry(file, direction, stamp += 10000, payload);
    std::fclose(file);
}

}  // namespace

std::span<const FilterCase> filterCases() { return kCases; }

void writeFilterCaseLogs(const QString& directory) {
    QDir(directory).mkpath(QStringLiteral("generated"));
    QDir(directory).mkpath(QStringLiteral("hostile"));
    for (int protocolIndex = 0; protocolIndex < kProtocolCount; ++protocolIndex) {
        const QString path = directory + QStringLiteral("/generated/") + QString::fromLatin1(logFileNameOf(protocolIndex));
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        writeSampleLog(file, protocolIndex, 150000, 3);
        std::fclose(file);
    }
    const std::vector<uint8_t> gamePing = PayloadBuilder().u16(0).u32(250);
    PayloadBuilder cutBuffer;
    cutBuffer.u16(2).u32(0x26B).u32(100).u16(0x26B);
    writeEntries(directory + QStringLiteral("/hostile/Game.log"),
                 {{1, nestedGameMessagesPayload(3, 40u << 20)},
                  {0, gamePing},
                  {1, inflatingSdlStatePayload(1u << 20)},
                  {1, denseRelevanceRegionsPayload(4)},
                  {1, notifyEventFloodPayload(300)},
                  {1, nullReceiverFloodPayload(1000)},
                  {1, gamePing},
                  {1, PayloadBuilder().u16(99).u32(1)},   // invalid: the rest of its direction is dropped
                  {1, gamePing},
                  {0, cutBuffer.take()}});
    PayloadBuilder longPing;   // a ping request carrying 120 bytes
    longPing.u16(0).u32(5).u32(6).u32(120).zeros(120);
    writeEntries(directory + QStringLiteral("/hostile/Auth.log"),
                 {{1, longNodeListPayload(2000)}, {0, PayloadBuilder().u16(0).u32(5).u32(6).u32(0)}, {0, longPing.take()}});
}

std::vector<FilterCaseMessage> filterCaseMessagesOf(const QByteArray& jsonLines) {
    static const QStringList kProtocols = {QStringLiteral("GateKeeper"), QStringLiteral("Auth"), QStringLiteral("Game")};
    std::vector<FilterCaseMessage> messages;
    for (const QByteArray& line : jsonLines.split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        FilterCaseMessage message;
        message.protocolIndex = int(kProtocols.indexOf(object["protocol"].toString()));
        message.direction = object["direction"].toString() == QLatin1String("c2s") ? 0 : 1;
        message.jsonLine = line;
        // Pre-order without recursion: a tree may nest deeply.
        std::vector<std::pair<QJsonObject, int>> pending{{object["tree"].toObject(), 0}};
        while (!pending.empty()) {
            const auto [node, depth] = pending.back();
            pending.pop_back();
            message.lines.push_back({node["text"].toString(), node["fg"].toString() == QLatin1String("#ff0000"), depth});
            const QJsonArray children = node["children"].toArray();
            for (qsizetype i = children.size() - 1; i >= 0; --i) pending.emplace_back(children[i].toObject(), depth + 1);
        }
        messages.push_back(std::move(message));
    }
    return messages;
}
