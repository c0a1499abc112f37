#pragma once

#include "protocol/display_nodes.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <stdexcept>
#include <string>

// A filter text that does not parse. what() is the problem in words
// ("expected a value after '=='"), position the 0-based index in the text
// (in UTF-16 units) where it was found; column() = position + 1.
class FilterSyntaxError : public std::runtime_error {
public:
    FilterSyntaxError(qsizetype position, const std::string& problem)
        : std::runtime_error(problem), position_(position) {}
    qsizetype position() const { return position_; }
    qsizetype column() const { return position() + 1; }

private:
    qsizetype position_;
};

// One display filter expression: the language of the window's filter bar and
// of zrNetLogDump --filter. Tests of the top line (gatekeeper, auth, game,
// c2s, s2c, invalid), of the tree (incomplete, name ~ "Cli2Auth_*", text
// contains "abc", "Player ID" == 1234, "Trans ID" alone for present), of the
// generated pairing lines (noreply, reply_ms > 100), joined by and, or, not
// and parentheses (&&, || and ! too; not binds tightest, then and, then or).
//
// Parsed once, evaluated on many messages from any number of threads at once:
// evaluation is const and keeps nothing. Copies share one immutable program.
class DisplayFilter {
public:
    // Throws FilterSyntaxError. An empty or blank text is an error too
    // ("empty filter"); the window treats an empty bar as "no filter" itself.
    static DisplayFilter parse(QStringView text);

    // Whether the message (its top node with the whole subtree, generated
    // lines included where the caller added them) passes. When needsTree()
    // is false, a top node without its children gives the same answer.
    bool accepts(const DisplayNode& top, int protocolIndex, int direction) const;

    // False when the top line alone (its text and colour, no children)
    // decides for every message: gatekeeper, auth, game, c2s, s2c, invalid
    // and their and/or/not.
    bool needsTree() const;

    // The directions (0 client to server, 1 server to client) for which some
    // message could pass: both, unless the expression rules one out whatever
    // the message holds. The dump skips decoding the other.
    bool mayAcceptDirection(int direction) const;
    // The same for protocols (0 GateKeeper, 1 Auth, 2 Game).
    bool mayAcceptProtocol(int protocolIndex) const;

    // Whether the expression uses request/reply pairing (reply_ms, noreply):
    // the caller must then add the generated pairing lines, as children of
    // the top node, before evaluating.
    bool usesTransactions() const;

    // The text as parsed (for messages).
    const QString& text() const;

    // A string of the language that stands for the text exactly: in double
    // quotes, with its quotes and backslashes escaped. For building an
    // expression out of a plain text, such as a shorthand option's.
    static QString quoted(QStringView text);

    struct Program;

private:
    explicit DisplayFilter(std::shared_ptr<const Program> program) : program_(std::move(program)) {}

    std::shared_ptr<const Program> program_;
};
