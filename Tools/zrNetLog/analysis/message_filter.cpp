#include "analysis/message_filter.h"

#include "capture/net_log_header.h"

namespace {

// Whether the pattern element at p (anything but a star) matches the
// character; next is set to where the following element starts.
bool elementMatches(QStringView pattern, qsizetype p, QChar c, qsizetype& next) {
    const qsizetype size = pattern.size();
    if (pattern[p] == QLatin1Char('?')) {
        next = p + 1;
        return true;
    }
    if (pattern[p] == QLatin1Char('\\') && p + 1 < size) {
        next = p + 2;
        return c == pattern[p + 1];
    }
    if (pattern[p] != QLatin1Char('[')) {
        next = p + 1;
        return c == pattern[p];
    }
    qsizetype i = p + 1;
    const bool negated = i < size && (pattern[i] == QLatin1Char('!') || pattern[i] == QLatin1Char('^'));
    if (negated) ++i;
    const qsizetype setStart = i;
    bool inSet = false;
    // A ']' right after the opening is a member, as in the shell.
    while (i < size && (pattern[i] != QLatin1Char(']') || i == setStart)) {
        if (pattern[i] == QLatin1Char('\\') && i + 1 < size) ++i;
        const QChar low = pattern[i];
        QChar high = low;
        if (i + 2 < size && pattern[i + 1] == QLatin1Char('-') && pattern[i + 2] != QLatin1Char(']')) {
            i += 2;
            if (pattern[i] == QLatin1Char('\\') && i + 1 < size) ++i;
            high = pattern[i];
        }
        if (c >= low && c <= high) inSet = true;
        ++i;
    }
    if (i >= size) {   // no closing bracket: the '[' stands for itself
        next = p + 1;
        return c == QLatin1Char('[');
    }
    next = i + 1;
    return inSet != negated;
}

bool isPropagatedBuffer(QStringView name) { return name.endsWith(QLatin1String("_PropagateBuffer")); }

}  // namespace

QStringView messageNameOf(const DisplayNode& top) {
    // "<time text> <arrow> <name>": the time text holds no blank, the arrow is three characters.
    const QString& text = top.text();
    const qsizetype afterTime = text.indexOf(QLatin1Char(' '));
    if (afterTime < 0 || afterTime + 5 > text.size()) return text;
    return QStringView(text).sliced(afterTime + 5);
}

namespace {

// The line a propagated buffer's object is decoded under: the one below its type.
const DisplayNode* carriedObjectOf(const DisplayNode& top, int protocolIndex) {
    if (protocolIndex != kGame || !isPropagatedBuffer(messageNameOf(top))) return nullptr;
    const DisplayNode* type = top.firstChild();
    if (type == nullptr || !type->text().startsWith(QLatin1String("Type: "))) return nullptr;
    return type->nextSibling();
}

}  // namespace

std::optional<QStringView> carriedClassNameOf(const DisplayNode& top, int protocolIndex) {
    const DisplayNode* object = carriedObjectOf(top, protocolIndex);
    if (object == nullptr) return std::nullopt;
    return QStringView(object->text());
}

std::optional<QStringView> carriedGameMessageNameOf(const DisplayNode& top, int protocolIndex) {
    static const QLatin1String kGameMessage("Game Message: ");
    const DisplayNode* object = carriedObjectOf(top, protocolIndex);
    for (const DisplayNode* node = object; node != nullptr; node = nextInPreOrder(node, object))
        if (node->text().startsWith(kGameMessage)) return QStringView(node->text()).sliced(kGameMessage.size());
    return std::nullopt;
}

bool matchesShellPattern(QStringView pattern, QStringView text) {
    qsizetype p = 0;
    qsizetype t = 0;
    // Where to go on after the last star when what followed it fails to match.
    qsizetype afterStar = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        qsizetype next = 0;
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            afterStar = ++p;
            starText = t;
        } else if (p < pattern.size() && elementMatches(pattern, p, text[t], next)) {
            p = next;
            ++t;
        } else if (afterStar >= 0) {
            p = afterStar;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
    return p == pattern.size();
}

void MessageFilter::addTextMatch(const QString& text) { texts_.push_back(text); }

void MessageFilter::addNamePattern(const QString& pattern) { namePatterns_.push_back(pattern); }

bool MessageFilter::nameMatches(const DisplayNode& top, int protocolIndex, const QString& pattern) const {
    if (matchesShellPattern(pattern, messageNameOf(top))) return true;
    for (const auto& carried : {carriedClassNameOf(top, protocolIndex), carriedGameMessageNameOf(top, protocolIndex)})
        if (carried && matchesShellPattern(pattern, *carried)) return true;
    return false;
}

bool MessageFilter::accepts(const DisplayNode& top, int protocolIndex, int direction) const {
    if (!acceptsDirection(direction)) return false;
    for (const QString& pattern : namePatterns_)
        if (!nameMatches(top, protocolIndex, pattern)) return false;
    for (const QString& text : texts_) {
        bool found = false;
        for (const DisplayNode* node = &top; node != nullptr && !found; node = nextInPreOrder(node, &top))
            found = node->text().contains(text, Qt::CaseInsensitive);
        if (!found) return false;
    }
    return true;
}
