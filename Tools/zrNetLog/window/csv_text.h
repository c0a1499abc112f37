#pragma once

#include <QByteArray>
#include <QStringList>

// One line of comma-separated values as RFC 4180 writes it: a field holding
// a comma, a double quote, a carriage return or a line feed in double
// quotes, its double quotes doubled; the line ended by CR LF. UTF-8.
QByteArray csvLine(const QStringList& fields);
