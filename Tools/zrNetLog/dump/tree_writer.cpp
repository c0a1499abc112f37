#include "dump/tree_writer.h"

#include <QBrush>
#include <QFont>

#include <utility>
#include <vector>

namespace {

// Large enough that a tree of millions of lines goes out in few writes.
constexpr qsizetype kBufferBytes = 1 << 20;

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

NodeStyle styleOf(const QTreeWidgetItem& node, const QString& treeFontFamily) {
    NodeStyle style;
    const QVariant foreground = node.data(0, Qt::ForegroundRole);
    if (foreground.isValid()) style.foreground = foreground.value<QBrush>().color().name(QColor::HexRgb).toLower();
    const QVariant fontData = node.data(0, Qt::FontRole);
    if (fontData.isValid()) {
        const QFont font = fontData.value<QFont>();
        style.bold = font.bold();
        if (font.family() != treeFontFamily) style.family = font.family();
    }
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

TreeStreamWriter::TreeStreamWriter(QIODevice& out, TreeFormat format, const QString& treeFontFamily)
    : out_(out), format_(format), treeFontFamily_(treeFontFamily) {
    if (format_ == TreeFormat::Json) buffer_ += '[';
}

TreeStreamWriter::~TreeStreamWriter() { flush(); }

void TreeStreamWriter::writeTopNode(const QTreeWidgetItem& node) {
    if (format_ == TreeFormat::Json && !first_) buffer_ += ",\n";
    first_ = false;
    // Depth first without recursion: a message may nest deeply. Each entry
    // is a node and the index of its next child to write.
    std::vector<std::pair<const QTreeWidgetItem*, int>> path{{&node, 0}};
    writeNodeHead(node, 0);
    while (!path.empty()) {
        auto& [current, nextChild] = path.back();
        if (nextChild == current->childCount()) {
            if (format_ == TreeFormat::Json) buffer_ += current->childCount() > 0 ? "]}" : "}";
            path.pop_back();
            continue;
        }
        const QTreeWidgetItem* child = current->child(nextChild);
        if (format_ == TreeFormat::Json) buffer_ += nextChild == 0 ? ",\"children\":[" : ",";
        ++nextChild;
        writeNodeHead(*child, int(path.size()));
        path.emplace_back(child, 0);
    }
    if (buffer_.size() >= kBufferBytes) flush();
}

void TreeStreamWriter::writeNodeHead(const QTreeWidgetItem& node, int depth) {
    if (format_ == TreeFormat::Text) {
        buffer_.append(qsizetype(depth) * 2, ' ');
        writeText(node.text(0));
        buffer_ += '\n';
        return;
    }
    const NodeStyle style = styleOf(node, treeFontFamily_);
    buffer_ += "{\"text\":";
    writeJsonString(node.text(0));
    if (style.foreground) buffer_ += ",\"fg\":\"" + style.foreground->toLatin1() + "\"";
    if (style.bold) buffer_ += ",\"bold\":true";
    if (style.family) {
        buffer_ += ",\"family\":";
        writeJsonString(*style.family);
    }
}

void TreeStreamWriter::writeJsonString(const QString& text) {
    buffer_ += '"';
    writeText(text);
    buffer_ += '"';
}

// Escapes as the format asks and converts to UTF-8 as it goes, so that even a
// node of hundreds of megabytes (a large blob dump) takes no copy of its own.
// Units outside ASCII are converted in runs, which keeps surrogate pairs whole.
void TreeStreamWriter::writeText(QStringView text) {
    const bool json = format_ == TreeFormat::Json;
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
        if (buffer_.size() >= kBufferBytes) flush();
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

void writeTree(const QTreeWidget& tree, QIODevice& out, TreeFormat format) {
    TreeStreamWriter writer(out, format, tree.font().family());
    for (int i = 0; i < tree.topLevelItemCount(); ++i) writer.writeTopNode(*tree.topLevelItem(i));
    writer.finish();
}

void writeTreeText(const QTreeWidget& tree, QIODevice& out) { writeTree(tree, out, TreeFormat::Text); }

void writeTreeJson(const QTreeWidget& tree, QIODevice& out) { writeTree(tree, out, TreeFormat::Json); }

void writeSubtreeText(const QTreeWidgetItem& node, QIODevice& out) {
    TreeStreamWriter writer(out, TreeFormat::Text, QString());
    writer.writeTopNode(node);
    writer.finish();
}
