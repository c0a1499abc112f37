#include "analysis/tree_writer.h"

#include "analysis/message_names.h"
#include "analysis/protocol_names.h"
#include "protocol/display_nodes.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

// Large enough that a tree of millions of lines goes out in few writes.
// Pieces end at a line's end, so that on a terminal that also shows the
// debug channel, its text comes between two lines of the tree, not inside
// one; only a single line longer than kLongestPieceBytes (a blob's dump)
// goes out in parts.
constexpr qsizetype kBufferBytes = 1 << 20;
constexpr qsizetype kLongestPieceBytes = 16 << 20;
// The most units of a text copied at once.
constexpr qsizetype kRunUnits = 64 << 10;

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The members of a JSON line between its stamp and its name's text, one
// text per protocol and direction.
std::string_view protocolAndDirectionMembers(int protocolIndex, int direction) {
    static const auto kMembers = [] {
        std::array<std::string, std::size(kDumpProtocolNames) * 2> members;
        for (std::size_t protocol = 0; protocol < std::size(kDumpProtocolNames); ++protocol)
            for (std::size_t way = 0; way < 2; ++way)
                members[protocol * 2 + way] = std::string(",\"protocol\":\"") + kDumpProtocolNames[protocol].shown +
                                              "\",\"direction\":\"" + kDumpDirectionNames[way].option + "\",\"name\":\"";
        return members;
    }();
    return kMembers[std::size_t(protocolIndex) * 2 + std::size_t(direction)];
}

// Units that go out as they stand: ASCII that the format does not escape,
// one table per format (text, JSON) for the loop that copies every line.
constexpr auto kPlainAscii = [] {
    std::array<std::array<bool, 128>, 2> plain{};
    for (char16_t unit = 0; unit < 128; ++unit) {
        plain[0][unit] = unit != '\\' && unit != '\n';
        plain[1][unit] = unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\';
    }
    return plain;
}();

bool isPlainAscii(char16_t unit, bool json) { return unit < 0x80 && kPlainAscii[json ? 1 : 0][unit]; }

}  // namespace

NodeStyle styleOf(const DisplayNode& node) {
    NodeStyle style;
    if (node.hasForeground()) style.foreground = QStringLiteral("#%1").arg(node.foreground(), 6, 16, QLatin1Char('0'));
    style.bold = node.isBold();
    if (node.isFixedPitch()) style.family = QString::fromLatin1(kFixedPitchFamily);
    style.italic = node.isItalic();
    return style;
}

QString escapedNodeText(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else
            escaped += c;
    }
    return escaped;
}

TreeStreamWriter::TreeStreamWriter(QIODevice& out, TreeFormat format)
    : out_(out), format_(format), room_(std::size_t(kBufferBytes) + (64 << 10)) {
    if (format_ == TreeFormat::Json) put('[');
}

TreeStreamWriter::~TreeStreamWriter() { flush(); }

void TreeStreamWriter::writeMessage(const DisplayNode& top, int protocolIndex, int direction, uint32_t timeStamp) {
    if (format_ != TreeFormat::JsonLines) {
        writeTopNode(top);
        return;
    }
    // The top line is escaped once and its pieces copied: the time text before
    // its first blank, the name after the time, a blank, the arrow and a
    // blank (as messageNameOf takes it), and the tree's first text. When all
    // before the name is plain ASCII, as the time and the arrow are, the
    // pieces lie at the same places escaped. (A top line is short; one longer
    // than kRunUnits goes the plain way, so that escaping it never flushes.)
    const QStringView topText = top.text();
    const char16_t* units = topText.utf16();
    const qsizetype size = topText.size();
    qsizetype blank = 0;
    while (blank < size && units[blank] != u' ') ++blank;
    const qsizetype timeEnd = blank;   // the whole text when it has no blank
    const qsizetype nameStart = blank < size && blank + 5 <= size ? blank + 5 : 0;
    bool plainStart = size <= kRunUnits;
    for (qsizetype k = 0; k < nameStart && plainStart; ++k) plainStart = isPlainAscii(units[k], true);
    if (!plainStart) {
        put("{\"time\":\"");
        writeText(topText.first(timeEnd));
        writeEnvelopeMiddle(protocolIndex, direction, timeStamp);
        writeText(topText.sliced(nameStart));
        put("\",\"tree\":");
        writeSubtree(top);
    } else {
        flushAtLineEnd();
        const std::size_t mark = used_;
        writeText(topText);
        escapedTop_.assign(room_.data() + mark, used_ - mark);
        used_ = mark;
        const std::string_view escaped = escapedTop_;
        put("{\"time\":\"");
        put(timeEnd == size ? escaped : escaped.substr(0, std::size_t(timeEnd)));
        writeEnvelopeMiddle(protocolIndex, direction, timeStamp);
        put(escaped.substr(std::size_t(nameStart)));
        put("\",\"tree\":");
        writeSubtree(top, escaped);
    }
    put("}\n");
    flushAtLineEnd();
}

// From the end of the time text to the start of the name's text.
void TreeStreamWriter::writeEnvelopeMiddle(int protocolIndex, int direction, uint32_t timeStamp) {
    put("\",\"stamp\":");
    writeDecimal(timeStamp);
    put(protocolAndDirectionMembers(protocolIndex, direction == 0 ? 0 : 1));
}

void TreeStreamWriter::writeTopNode(const DisplayNode& node) {
    if (format_ == TreeFormat::Json && !first_) put(",\n");
    first_ = false;
    writeSubtree(node);
    if (format_ == TreeFormat::JsonLines) put('\n');
    flushAtLineEnd();
}

void TreeStreamWriter::writeSubtree(const DisplayNode& node, std::optional<std::string_view> escapedText) {
    const bool json = format_ != TreeFormat::Text;
    // Depth first without recursion: a message may nest deeply. Each entry
    // is a node and its next child to write; the path keeps its room from
    // one message to the next.
    std::vector<std::pair<const DisplayNode*, const DisplayNode*>>& path = path_;
    path.assign(1, {&node, node.firstChild()});
    writeNodeHead(node, 0, escapedText);
    while (!path.empty()) {
        auto& [current, nextChild] = path.back();
        if (nextChild == nullptr) {
            if (json) current->childCount() > 0 ? put("]}") : put('}');
            path.pop_back();
            continue;
        }
        const DisplayNode* child = nextChild;
        if (json) child == current->firstChild() ? put(",\"children\":[") : put(',');
        nextChild = child->nextSibling();
        writeNodeHead(*child, int(path.size()));
        path.emplace_back(child, child->firstChild());
    }
}

void TreeStreamWriter::writeNodeHead(const DisplayNode& node, int depth, std::optional<std::string_view> escapedText) {
    if (format_ == TreeFormat::Text) {
        std::memset(extend(std::size_t(depth) * 2), ' ', std::size_t(depth) * 2);
        writeText(node.text());
        put('\n');
        flushAtLineEnd();
        return;
    }
    // styleOf's members, written without making its texts: this runs for every node.
    put("{\"text\":\"");
    if (escapedText)
        put(*escapedText);
    else
        writeText(node.text());
    put('"');
    if (node.hasForeground()) {
        put(",\"fg\":\"#");
        char* digits = extend(7);
        for (int shift = 20; shift >= 0; shift -= 4) *digits++ = "0123456789abcdef"[(node.foreground() >> shift) & 0xF];
        *digits = '"';
    }
    if (node.isBold()) put(",\"bold\":true");
    if (node.isFixedPitch()) {
        put(",\"family\":");
        writeJsonString(QLatin1String(kFixedPitchFamily));
    }
    if (node.isItalic()) put(",\"italic\":true");
}

void TreeStreamWriter::writeJsonString(QLatin1String text) {
    put('"');
    put(std::string_view(text.data(), std::size_t(text.size())));
    put('"');
}

void TreeStreamWriter::writeJsonString(QStringView text) {
    put('"');
    writeText(text);
    put('"');
}

// Escapes as the format asks and converts to UTF-8 as it goes, so that even a
// node of hundreds of megabytes (a large blob dump) takes no copy of its own.
// Units outside ASCII are converted in runs, which keeps surrogate pairs whole.
void TreeStreamWriter::writeText(QStringView text) {
    const bool json = format_ != TreeFormat::Text;
    const qsizetype size = text.size();
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < size;) {
        // Most text is plain ASCII: a run of it is copied in one pass, into
        // room for the rest of the text (a piece of it, for a huge text), and
        // what the run leaves is given back.
        const qsizetype start = i;
        const qsizetype end = std::min(size, start + kRunUnits);
        char* out = extend(std::size_t(end - start));
        if (json)
            while (i < end && isPlainAscii(units[i], true)) *out++ = char(units[i++]);
        else
            while (i < end && isPlainAscii(units[i], false)) *out++ = char(units[i++]);
        used_ -= std::size_t(end - i);
        if (i == size) break;
        if (i == end) continue;
        if (units[i] >= 0x80 && !(json && isSurrogate(units[i]))) {
            qsizetype run = i + 1;
            while (run < size && units[run] >= 0x80 && !(json && isSurrogate(units[run]))) ++run;
            const QByteArray utf8 = text.sliced(i, run - i).toUtf8();
            put(std::string_view(utf8.constData(), std::size_t(utf8.size())));
            i = run;
        } else {
            writeAsciiOrEscape(units[i]);
            ++i;
        }
        if (used_ >= std::size_t(kLongestPieceBytes)) flush();
    }
    if (used_ >= std::size_t(kLongestPieceBytes)) flush();
}

void TreeStreamWriter::writeAsciiOrEscape(char16_t unit) {
    if (format_ == TreeFormat::Text) {
        if (unit == '\\')
            put("\\\\");
        else if (unit == '\n')
            put("\\n");
        else
            put(char(unit));
        return;
    }
    switch (unit) {
    case '"': put("\\\""); return;
    case '\\': put("\\\\"); return;
    case '\n': put("\\n"); return;
    case '\r': put("\\r"); return;
    case '\t': put("\\t"); return;
    case '\b': put("\\b"); return;
    case '\f': put("\\f"); return;
    default:
        // Control characters and lone surrogates would make the output
        // invalid JSON or invalid UTF-8; every surrogate unit is escaped.
        if (unit < 0x20 || unit == 0x7F || isSurrogate(unit)) {
            put("\\u");
            for (int shift = 12; shift >= 0; shift -= 4) put("0123456789abcdef"[(unit >> shift) & 0xF]);
        } else {
            put(char(unit));
        }
    }
}

void TreeStreamWriter::writeDecimal(uint64_t value, int minimumDigits) {
    // Two digits at a time: every JSON line has a stamp.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[20];
    int count = 0;
    while (value >= 10) {
        const char* pair = kPairs + 2 * (value % 100);
        digits[count++] = pair[1];
        digits[count++] = pair[0];
        value /= 100;
    }
    if (value != 0 || count == 0) digits[count++] = char('0' + value);
    for (; count < minimumDigits; ++count) digits[count] = '0';
    char* out = extend(std::size_t(count));
    while (count > 0) *out++ = digits[--count];
}

void TreeStreamWriter::finish() {
    if (format_ == TreeFormat::Json) put("]\n");
    flush();
}

void TreeStreamWriter::grow(std::size_t bytes) { room_.resize(std::max(room_.size() * 2, used_ + bytes)); }

void TreeStreamWriter::flushAtLineEnd() {
    if (used_ >= std::size_t(kBufferBytes)) flush();
}

void TreeStreamWriter::flush() {
    if (used_ == 0) return;
    // A device may take part of the bytes; only a write that takes none says why.
    for (std::size_t written = 0; !failed_ && written < used_;) {
        const qint64 taken = out_.write(room_.data() + written, qint64(used_ - written));
        if (taken <= 0) {
            failed_ = true;
            errorText_ = out_.errorString();
        }
        written += std::size_t(std::max<qint64>(taken, 0));
    }
    used_ = 0;   // the room stays for the next piece
}

void writeTree(const DisplayTree& tree, QIODevice& out, TreeFormat format) {
    TreeStreamWriter writer(out, format);
    for (const DisplayNode* top = tree.firstTop(); top != nullptr; top = top->nextSibling()) writer.writeTopNode(*top);
    writer.finish();
}

void writeTreeText(const DisplayTree& tree, QIODevice& out) { writeTree(tree, out, TreeFormat::Text); }

void writeTreeJson(const DisplayTree& tree, QIODevice& out) { writeTree(tree, out, TreeFormat::Json); }

void writeSubtreeText(const DisplayNode& node, QIODevice& out) {
    TreeStreamWriter writer(out, TreeFormat::Text);
    writer.writeTopNode(node);
    writer.finish();
}
