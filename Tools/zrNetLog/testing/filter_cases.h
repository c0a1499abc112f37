#pragma once

// One table of display filter expressions, with syntax errors, for every
// side that evaluates the language (the filter itself, zrNetLogDump --filter,
// the window's filter bar), and the logs they run on. Each expression that
// parses comes with the test's own reading of the rule, written against the
// messages as --json-lines prints them, so that what a side selects is
// checked against an expectation made without the filter's code.

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

// One line of a message's tree.
struct FilterCaseLine {
    QString text;
    bool red = false;   // drawn in the error colour
    int depth = 0;      // 0 for the top line
};

// A message as --json-lines prints it.
struct FilterCaseMessage {
    int protocolIndex = 0;    // 0 GateKeeper, 1 Auth, 2 Game
    int direction = 0;        // 0 client to server, 1 server to client
    std::vector<FilterCaseLine> lines;   // the tree in pre-order, the top line first
    QByteArray jsonLine;      // as printed, without its line feed
};

struct FilterCase {
    const char* expression;   // UTF-8
    // A syntax error: the 1-based column (in UTF-16 units) and the problem;
    // 0 and nullptr for an expression that parses.
    int errorColumn;
    const char* problem;
    // Which messages it selects, as the test reads the rule; nullptr for a
    // syntax error.
    bool (*selects)(const FilterCaseMessage& message);
    // It tests the generated lines of request/reply pairing, which the
    // window always shows and zrNetLogDump adds with --transactions.
    bool pairing = false;
};

std::span<const FilterCase> filterCases();

// Writes the logs the cases run on, whose messages every case that parses
// tells apart from others: directory/generated holds sample traffic of each
// protocol (GateKeeper.log, Auth.log, Game.log), directory/hostile a Game.log
// and an Auth.log of costly messages made small enough to decode at once
// (over the budget, inflating, floods), an invalid message and one cut short.
void writeFilterCaseLogs(const QString& directory);

// The messages of --json-lines output, one per line.
std::vector<FilterCaseMessage> filterCaseMessagesOf(const QByteArray& jsonLines);
