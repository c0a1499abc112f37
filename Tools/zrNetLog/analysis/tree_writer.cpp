#include "analysis/tree_writer.h"

#include "analysis/message_names.h"
#include "analysis/protocol_names.h"
#include "protocol/display_nodes.h"
#include "protocol/payload_readers.h"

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

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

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

TreeStreamWriter::TreeStreamWriter(QIODevice& out, TreeFormat format) : out_(out), format_(format) {
    if (format_ == TreeFormat::Json) buffer_ += '[';
}

TreeStreamWriter::~TreeStreamWriter() { flush(); }

void TreeStreamWriter::writeMessage(const DisplayNode& top, int protocolIndex, int direction, uint32_t timeStamp) {
    if (format_ != TreeFormat::JsonLines) {
        writeTopNode(top);
        return;
    }
    // Written piece by piece into the buffer: this runs for every message.
    const QString time = timeText(timeStamp);
    buffer_ += "{\"time\":\"";
    for (const QChar c : time) buffer_ += char(c.unicode());
    buffer_ += "\",\"stamp\":";
    buffer_ += QByteArray::number(timeStamp);
    buffer_ += ",\"protocol\":\"";
    buffer_ += kDumpProtocolNames[protocolIndex].shown;
    buffer_ += "\",\"direction\":\"";
    buffer_ += kDumpDirectionNames[direction == 0 ? 0 : 1].option;
    buffer_ += "\",\"name\":";
    writeJsonString(messageNameOf(top));
    buffer_ += ",\"tree\":";
    writeSubtree(top);
    buffer_ += "}\n";
    if (buffer_.size() >= kBufferBytes) flush();
}

void TreeStreamWriter::writeTopNode(const DisplayNode& node) {
    if (format_ == TreeFormat::Json && !first_) buffer_ += ",\n";
    first_ = false;
    writeSubtree(node);
    if (format_ == TreeFormat::JsonLines) buffer_ += '\n';
    if (buffer_.size() >= kBufferBytes) flush();
}

void TreeStreamWriter::writeSubtree(const DisplayNode& node) {
    const bool json = format_ != TreeFormat::Text;
    // Depth first without recursion: a message may nest deeply. Each entry
    // is a node and its next child to write.
    std::vector<std::pair<const DisplayNode*, const DisplayNode*>> path{{&node, node.firstChild()}};
    writeNodeHead(node, 0);
    while (!path.empty()) {
        auto& [current, nextChild] = path.back();
        if (nextChild == nullptr) {
            if (json) buffer_ += current->childCount() > 0 ? "]}" : "}";
            path.pop_back();
            continue;
        }
        const DisplayNode* child = nextChild;
        if (json) buffer_ += child == current->firstChild() ? ",\"children\":[" : ",";
        nextChild = child->nextSibling();
        writeNodeHead(*child, int(path.size()));
        path.emplace_back(child, child->firstChild());
    }
}

void TreeStreamWriter::writeNodeHead(const DisplayNode& node, int depth) {
    if (format_ == TreeFormat::Text) {
        buffer_.append(qsizetype(depth) * 2, ' ');
        writeText(node.text());
        buffer_ += '\n';
        if (buffer_.size() >= kBufferBytes) flush();
        return;
    }
    const NodeStyle style = styleOf(node);
    buffer_ += "{\"text\":";
    writeJsonString(node.text());
    if (style.foreground) buffer_ += ",\"fg\":\"" + style.foreground->toLatin1() + "\"";
    if (style.bold) buffer_ += ",\"bold\":true";
    if (style.family) {
        buffer_ += ",\"family\":";
        writeJsonString(*style.family);
    }
    if (style.italic) buffer_ += ",\"italic\":true";
}

void TreeStreamWriter::writeJsonString(QStringView text) {
    buffer_ += '"';
    writeText(text);
    buffer_ += '"';
}

// Escapes as the format asks and converts to UTF-8 as it goes, so that even a
// node of hundreds of megabytes (a large blob dump) takes no copy of its own.
// Units outside ASCII are converted in runs, which keeps surrogate pairs whole.
void TreeStreamWriter::writeText(QStringView text) {
    const bool json = format_ != TreeFormat::Text;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x80 && !(json && isSurrogate(unit))) {
            qsizetype end = i + 1;
            while (end < size && text[end].unicode() >= 0x80 && !(json && isSurrogate(text[end].unicode()))) ++end;
            buffer_ += text.sliced(i, end - i).toUtf8();
            i = end;
        } else {
            writeAsciiOrEscape(unit);
            ++i;
        }
        if (buffer_.size() >= kLongestPieceBytes) flush();
    }
}

void TreeStreamWriter::writeAsciiOrEscape(char16_t unit) {
    if (format_ == TreeFormat::Text) {
        if (unit == '\\')
            buffer_ += "\\\\";
        else if (unit == '\n')
            buffer_ += "\\n";
        else
            buffer_ += char(unit);
        return;
    }
    switch (unit) {
    case '"': buffer_ += "\\\""; return;
    case '\\': buffer_ += "\\\\"; return;
    case '\n': buffer_ += "\\n"; return;
    case '\r': buffer_ += "\\r"; return;
    case '\t': buffer_ += "\\t"; return;
    case '\b': buffer_ += "\\b"; return;
    case '\f': buffer_ += "\\f"; return;
    default:
        // Control characters and lone surrogates would make the output
        // invalid JSON or invalid UTF-8; every surrogate unit is escaped.
        if (unit < 0x20 || unit == 0x7F || isSurrogate(unit))
            buffer_ += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
        else
            buffer_ += char(unit);
    }
}

void TreeStreamWriter::finish() {
    if (format_ == TreeFormat::Json) buffer_ += "]\n";
    flush();
}

void TreeStreamWriter::flush() {
    if (buffer_.isEmpty()) return;
    // A device may take part of the bytes; only a write that takes none says why.
    for (qsizetype written = 0; !failed_ && written < buffer_.size();) {
        const qint64 taken = out_.write(buffer_.constData() + written, buffer_.size() - written);
        if (taken <= 0) {
            failed_ = true;
            errorText_ = out_.errorString();
        }
        written += qsizetype(taken);
    }
    buffer_.resize(0);   // keeps its room for the next piece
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
