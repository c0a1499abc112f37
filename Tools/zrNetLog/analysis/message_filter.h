#pragma once

#include "analysis/display_filter.h"
#include "protocol/display_nodes.h"

#include <QString>

#include <optional>
#include <vector>

// Which messages are shown or counted: all conditions given must hold. The
// dump's shorthand options are expressions of the display filter's language,
// so --match and --name select exactly what text contains and name ~ do.
class MessageFilter {
public:
    // Some node of the message (its top line included) contains the text,
    // case ignored: the window's search rule (text contains "TEXT").
    void addTextMatch(const QString& text);
    // The message name, or for a Game message the class name of the object
    // it carries or of the game message inside that object, matches the
    // shell-style pattern (name ~ "PATTERN").
    void addNamePattern(const QString& pattern);
    // A display filter expression.
    void addFilter(const DisplayFilter& filter) { filters_.push_back(filter); }
    // Only messages of this direction (0 client to server, 1 server to
    // client); the last one given counts.
    void setDirection(int direction) { direction_ = direction; }

    std::optional<int> direction() const { return direction_; }
    const std::vector<DisplayFilter>& filters() const { return filters_; }
    // Whether some message of the direction, or of the protocol, could pass:
    // the other directions and protocols need not be decoded at all.
    bool acceptsDirection(int direction) const;
    bool acceptsProtocol(int protocolIndex) const;
    bool acceptsAll() const { return !direction_ && filters_.empty(); }
    // Whether a condition uses request/reply pairing.
    bool usesTransactions() const;

    bool accepts(const DisplayNode& top, int protocolIndex, int direction) const;

private:
    std::optional<int> direction_;
    std::vector<DisplayFilter> filters_;
};
