#include "analysis/shell_pattern.h"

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

}  // namespace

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
