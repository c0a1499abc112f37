#pragma once

#include "protocol/display_nodes.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The message name of a top node, as the tree shows it after the time text
// and the arrow: "Cli2GateKeeper_PingRequest", "Invalid Auth2Cli message (44)".
QStringView messageNameOf(const DisplayNode& top);

// The class name of the object a Game message's propagated buffer carries
// (the line below its type, such as "zrNetMsgLoadClone"); nothing for other
// messages, or for a buffer that ended before its type was read.
std::optional<QStringView> carriedClassNameOf(const DisplayNode& top, int protocolIndex);
// The class of the game message that object carries when it is a net message
// that carries one (its "Game Message: zrLoadAvatarMsg" line; the outermost
// where they nest); nothing otherwise.
std::optional<QStringView> carriedGameMessageNameOf(const DisplayNode& top, int protocolIndex);

// Whether text matches a shell-style pattern as a whole: * any run of
// characters, ? one character, [abc], [a-z] and [!abc] (or [^abc]) one
// character of a set or outside it, a backslash the next character as it
// stands. Case counts.
bool matchesShellPattern(QStringView pattern, QStringView text);

// Which messages are shown or counted: all conditions given must hold.
class MessageFilter {
public:
    // Some node of the message (its top line included) contains the text,
    // case ignored: the window's search rule.
    void addTextMatch(const QString& text);
    // The message name, or for a Game message the class name of the object
    // it carries or of the game message inside that object, matches the
    // shell-style pattern.
    void addNamePattern(const QString& pattern);
    // Only messages of this direction (0 client to server, 1 server to client).
    void setDirection(int direction) { direction_ = direction; }

    std::optional<int> direction() const { return direction_; }
    bool acceptsDirection(int direction) const { return !direction_ || *direction_ == direction; }
    bool acceptsAll() const { return !direction_ && texts_.empty() && namePatterns_.empty(); }

    bool accepts(const DisplayNode& top, int protocolIndex, int direction) const;

private:
    bool nameMatches(const DisplayNode& top, int protocolIndex, const QString& pattern) const;

    std::optional<int> direction_;
    std::vector<QString> texts_;
    std::vector<QString> namePatterns_;
};
