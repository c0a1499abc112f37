#include "analysis/message_filter.h"

void MessageFilter::addTextMatch(const QString& text) {
    filters_.push_back(DisplayFilter::parse(QStringLiteral("text contains ") + DisplayFilter::quoted(text)));
}

void MessageFilter::addNamePattern(const QString& pattern) {
    filters_.push_back(DisplayFilter::parse(QStringLiteral("name ~ ") + DisplayFilter::quoted(pattern)));
}

bool MessageFilter::acceptsDirection(int direction) const {
    if (direction_ && *direction_ != direction) return false;
    for (const DisplayFilter& filter : filters_)
        if (!filter.mayAcceptDirection(direction)) return false;
    return true;
}

bool MessageFilter::acceptsProtocol(int protocolIndex) const {
    for (const DisplayFilter& filter : filters_)
        if (!filter.mayAcceptProtocol(protocolIndex)) return false;
    return true;
}

bool MessageFilter::usesTransactions() const {
    for (const DisplayFilter& filter : filters_)
        if (filter.usesTransactions()) return true;
    return false;
}

bool MessageFilter::accepts(const DisplayNode& top, int protocolIndex, int direction) const {
    if (direction_ && *direction_ != direction) return false;
    for (const DisplayFilter& filter : filters_)
        if (!filter.accepts(top, protocolIndex, direction)) return false;
    return true;
}
