#include "source_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d3d9asm {
namespace {

std::vector<std::string> textsOf(const SourceLines& lines) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < lines.size(); ++i) texts.push_back(lines.text(i));
    return texts;
}

struct LinesCase {
    const char* name;
    const char* source;
    std::vector<std::string> texts;
};

// Splices join lines before comments are looked for; a block comment leaves
// one blank and swallows the line ends inside it.
const LinesCase kLinesCases[] = {
    {"empty", "", {""}},
    {"line ends", "a\nb\n", {"a", "b", ""}},
    {"carriage returns stay", "a\r\nb", {"a\r", "b"}},
    {"splice", "a \\\nb\nc", {"a b", "c"}},
    {"splice before crlf", "a\\\r\nb", {"ab"}},
    {"line comment", "a // b\nc", {"a ", "c"}},
    {"block comment", "a/* b */c", {"a c"}},
    {"block comment over lines", "a /* b\nc */ d\ne", {"a   d", "e"}},
    {"comment opened across a splice", "a /\\\n* b */ c", {"a   c"}},
    {"unterminated block comment", "a /* b\nc", {"a "}},
};

TEST(D3D9AsmSourceLines, JoinsSplicesAndRemovesComments) {
    for (const auto& c : kLinesCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textsOf(SourceLines(c.source)), c.texts);
    }
}

// A character of a line read: the index of the line and the offset in it.
struct Place {
    const char* name;
    const char* source;
    size_t line;
    size_t offset;
};

struct PositionCase {
    Place place;
    const char* position;
};

// Offsets of the lines read map back to where their characters were
// written; the end of a line is its line break as written.
const PositionCase kPositionCases[] = {
    {{"plain", "ab\ncd", 1, 1}, "2:2"},
    {{"tab counts one column", "\t\t#x", 0, 2}, "1:3"},
    {{"after a block comment", "/* c */ #x", 0, 2}, "1:9"},
    {{"after a block comment over lines", "a\n/* b\nc */ #x\n", 1, 2}, "3:6"},
    {{"the blank a block comment leaves", "a/* b */c", 0, 1}, "1:2"},
    {{"after a splice", "#if 1 + \\\n   +", 0, 11}, "2:4"},
    {{"a line after a splice", "a\\\nb\nc", 1, 0}, "3:1"},
    {{"end of a line", "#x\nb", 0, 2}, "1:3"},
    {{"end past a line comment", "#x // c\n", 0, 3}, "1:8"},
    {{"end before crlf", "#x\r\nb", 0, 3}, "1:3"},
    {{"end of the source", "ab", 0, 5}, "1:3"},
};

TEST(D3D9AsmSourceLines, NamesWhereACharacterWasWritten) {
    for (const auto& [place, position] : kPositionCases) {
        SCOPED_TRACE(place.name);
        EXPECT_EQ(SourceLines(place.source).position(place.line, place.offset), position);
    }
}

struct WrittenCase {
    Place place;
    const char* written;
    const char* endPosition;
};

// The text as written runs to the end of its line, over splices, with its
// comments; the '\r' of a "\r\n" stays.
const WrittenCase kWrittenCases[] = {
    {{"comments kept", "#error a /* b */ c // d\nx", 0, 6}, " a /* b */ c // d", "1:24"},
    {{"over a splice", "#error a \\\nb\nc", 0, 6}, " a \\\nb", "2:2"},
    {{"block comment cut at the line end", "#error a /* b\nc */ d\n", 0, 6}, " a /* b", "1:14"},
    {{"carriage return kept", "#error a\r\nb", 0, 6}, " a\r", "1:10"},
    {{"nothing after the name", "#error\nb", 0, 6}, "", "1:7"},
    {{"at the end of the source", "x\n#error", 1, 6}, "", "2:7"},
};

TEST(D3D9AsmSourceLines, GivesTheRestOfALineAsWritten) {
    for (const auto& c : kWrittenCases) {
        SCOPED_TRACE(c.place.name);
        SourceLines lines(c.place.source);
        std::string_view written = lines.writtenRest(c.place.line, c.place.offset);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(lines.positionIn(written, written.size()), c.endPosition);
    }
}

}  // namespace
}  // namespace d3d9asm
