#include "dump/tree_writer.h"

#include <QBrush>
#include <QFont>

#include <utility>
#include <vector>

namespace {

// Large enough that a tree of millions of lines goes out in few writes.
constexpr qsizetype kBufferBytes = 1 << 20;

void appendTextNode(const QTreeWidgetItem& node, int depth, QByteArray& out) {
    out.append(QByteArray(depth * 2, ' '));
    out += escapedNodeText(node.text(0)).toUtf8();
    out += '\n';
}

bool needsJsonEscape(char16_t unit) {
    return unit < 0x20 || unit == '"' || unit == '\\' || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF);
}

QByteArray jsonString(const QString& text) {
    QByteArray result = "\"";
    const qsizetype size = text.size();
    qsizetype plainStart = 0;   // a run of characters written as UTF-8, converted at once
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (!needsJsonEscape(unit)) continue;
        result += QStringView(text).sliced(plainStart, i - plainStart).toUtf8();
        plainStart = i + 1;
        switch (unit) {
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        default:
            // Control characters and lone surrogates would make the output
            // invalid JSON or invalid UTF-8; escape every surrogate unit.
            result += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
        }
    }
    result += QStringView(text).sliced(plainStart).toUtf8();
    return result + "\"";
}

void appendJsonNodeHead(const QTreeWidgetItem& node, const QString& treeFamily, QByteArray& out) {
    const NodeStyle style = styleOf(node, treeFamily);
    out += "{\"text\":" + jsonString(node.text(0));
    if (style.foreground) out += ",\"fg\":\"" + style.foreground->toLatin1() + "\"";
    if (style.bold) out += ",\"bold\":true";
    if (style.family) out += ",\"family\":" + jsonString(*style.family);
}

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
    if (!text.contains(QLatin1Char('\\')) && !text.contains(QLatin1Char('\n'))) return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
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
    if (format_ == TreeFormat::Text)
        appendTextNode(node, 0, buffer_);
    else
        appendJsonNodeHead(node, treeFontFamily_, buffer_);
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
        if (format_ == TreeFormat::Text)
            appendTextNode(*child, int(path.size()), buffer_);
        else
            appendJsonNodeHead(*child, treeFontFamily_, buffer_);
        path.emplace_back(child, 0);
        if (buffer_.size() >= kBufferBytes) flush();
    }
    if (buffer_.size() >= kBufferBytes) flush();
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
    buffer_.clear();
}

void writeTree(const QTreeWidget& tree, QIODevice& out, TreeFormat format) {
    TreeStreamWriter writer(out, format, tree.font().family());
    for (int i = 0; i < tree.topLevelItemCount(); ++i) writer.writeTopNode(*tree.topLevelItem(i));
    writer.finish();
}

void writeTreeText(const QTreeWidget& tree, QIODevice& out) { writeTree(tree, out, TreeFormat::Text); }

void writeTreeJson(const QTreeWidget& tree, QIODevice& out) { writeTree(tree, out, TreeFormat::Json); }
