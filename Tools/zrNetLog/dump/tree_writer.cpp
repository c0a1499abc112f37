#include "dump/tree_writer.h"

#include <QBrush>
#include <QFont>

namespace {

// Collects output in a buffer and hands it over in large pieces; a tree of a
// long capture has millions of lines.
class BufferedOut {
public:
    explicit BufferedOut(QIODevice& out) : out_(out) {}
    ~BufferedOut() { flush(); }
    void write(const QByteArray& bytes) {
        buffer_ += bytes;
        if (buffer_.size() >= 1 << 20) flush();
    }
    void write(const char* text) { write(QByteArray(text)); }
    void flush() {
        if (!buffer_.isEmpty()) out_.write(buffer_);
        buffer_.clear();
    }

private:
    QIODevice& out_;
    QByteArray buffer_;
};

void writeTextNode(const QTreeWidgetItem& node, int depth, BufferedOut& out) {
    QByteArray line(depth * 2, ' ');
    line += escapedNodeText(node.text(0)).toUtf8();
    line += '\n';
    out.write(line);
    for (int i = 0; i < node.childCount(); ++i) writeTextNode(*node.child(i), depth + 1, out);
}

QByteArray jsonString(const QString& text) {
    QByteArray result = "\"";
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case '"': result += "\\\""; break;
        case '\\': result += "\\\\"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        default:
            if (unit < 0x20 || (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0x7F) {
                // Control characters and lone surrogates would make the output
                // invalid JSON or invalid UTF-8; escape every surrogate unit.
                result += "\\u" + QByteArray::number(unit, 16).rightJustified(4, '0');
            } else {
                result += QString(c).toUtf8();
            }
        }
    }
    return result + "\"";
}

void writeJsonNode(const QTreeWidgetItem& node, const QString& treeFamily, BufferedOut& out) {
    const NodeStyle style = styleOf(node, treeFamily);
    QByteArray head = "{\"text\":" + jsonString(node.text(0));
    if (style.foreground) head += ",\"fg\":\"" + style.foreground->toLatin1() + "\"";
    if (style.bold) head += ",\"bold\":true";
    if (style.family) head += ",\"family\":" + jsonString(*style.family);
    out.write(head);
    if (node.childCount() > 0) {
        out.write(",\"children\":[");
        for (int i = 0; i < node.childCount(); ++i) {
            if (i > 0) out.write(",");
            writeJsonNode(*node.child(i), treeFamily, out);
        }
        out.write("]");
    }
    out.write("}");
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

void writeTreeText(const QTreeWidget& tree, QIODevice& out) {
    BufferedOut buffered(out);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) writeTextNode(*tree.topLevelItem(i), 0, buffered);
}

void writeSubtreeText(const QTreeWidgetItem& node, QIODevice& out) {
    BufferedOut buffered(out);
    writeTextNode(node, 0, buffered);
}

void writeTreeJson(const QTreeWidget& tree, QIODevice& out) {
    BufferedOut buffered(out);
    const QString family = tree.font().family();
    buffered.write("[");
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        if (i > 0) buffered.write(",\n");
        writeJsonNode(*tree.topLevelItem(i), family, buffered);
    }
    buffered.write("]\n");
}
