#pragma once

// The parsed form of a display filter, shared by its parser and its
// evaluation (display_filter.cpp); nothing outside them uses it.

#include "analysis/display_filter.h"

#include <QStringMatcher>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A number of the language, or the first word of a line's value read as one:
// decimal with an optional sign and fraction, or 0x hexadecimal. Integers are
// held exactly (a sign and 64 bits), the others as a long double.
struct FilterNumber {
    bool integral = true;
    bool negative = false;     // of an integer other than 0
    uint64_t magnitude = 0;    // of an integer
    long double value = 0;     // of any number
};
std::optional<FilterNumber> parseFilterNumber(QStringView text);
// Negative, zero or positive as a is below, equal to or above b.
int compareFilterNumbers(const FilterNumber& a, const FilterNumber& b);

enum class FilterTest : uint8_t {
    Protocol,     // gatekeeper, auth, game
    Direction,    // c2s, s2c
    Invalid,      // the top line is red
    Incomplete,   // a red "Message incomplete: no more data" below the top line
    NoReply,      // a generated "[No reply]" line
    ReplyMs,      // the first generated "[Reply: ..., N ms]" line's N
    Name,         // the message name or the class it carries
    Text,         // some line, the top line included
    Field,        // some line "Label: value" below the top line
};

enum class FilterOperator : uint8_t { Present, Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains, Matches };

struct FilterLeaf {
    FilterTest test = FilterTest::Invalid;
    int index = 0;   // Protocol: the protocol index; Direction: the direction
    FilterOperator op = FilterOperator::Present;
    QString label;   // Field
    // The value compared with: a string's contents or a word as written, and
    // the number a word stands for.
    QString literal;
    std::optional<FilterNumber> number;
    QStringMatcher matcher;   // Text and Contains: the literal, case ignored
};

struct FilterNode {
    enum class Kind : uint8_t { Leaf, Not, And, Or };
    Kind kind = Kind::Leaf;
    uint32_t leaf = 0;               // Leaf
    std::vector<uint32_t> children;  // Not: one; And and Or: two or more
};

struct DisplayFilter::Program {
    QString text;
    std::vector<FilterLeaf> leaves;
    std::vector<FilterNode> nodes;
    uint32_t root = 0;
};

// The expression's leaves and nodes; throws FilterSyntaxError.
std::shared_ptr<DisplayFilter::Program> parseFilterProgram(QStringView text);
