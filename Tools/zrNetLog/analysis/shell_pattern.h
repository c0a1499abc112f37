#pragma once

#include <QStringView>

// Whether text matches a shell-style pattern as a whole: * any run of
// characters, ? one character, [abc], [a-z] and [!abc] (or [^abc]) one
// character of a set or outside it, a backslash the next character as it
// stands. Case counts.
bool matchesShellPattern(QStringView pattern, QStringView text);
