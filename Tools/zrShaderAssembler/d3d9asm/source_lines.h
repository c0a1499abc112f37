#pragma once
// The source as the preprocessor reads it: lines with their splices joined
// and their comments removed, and the way back from any character of them to
// where it was written, since D3DAssemble's preprocessor messages name the
// line and column of the source as written.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace d3d9asm {

class SourceLines {
public:
    // Keeps a view of source, which must outlive this object.
    explicit SourceLines(std::string_view source);

    size_t size() const { return lines_.size(); }

    // Line index with splices joined and comments removed (a block comment
    // leaves one blank). A block comment that runs over several lines
    // swallows their line ends, as D3DAssemble's numbering of the assembler's
    // lines shows, so there may be fewer of these lines than written ones.
    const std::string& text(size_t index) const { return lines_[index].text; }

    // Where the character at offset of line index was written, as
    // "line:column" (both from 1, a tab one column). An offset at or past
    // the line's end names the line break that ends it (the '\r' of a
    // "\r\n"), after any comment that ran on to it.
    std::string position(size_t index, size_t offset) const;

    // The source as written from the character at offset of line index to
    // the end of its line: comments and splices kept, the '\n' that ends it
    // left out (but not the '\r' before it).
    std::string_view writtenRest(size_t index, size_t offset) const;

    // Where the character at offset of a view returned by writtenRest was
    // written; offset may be the view's size.
    std::string positionIn(std::string_view written, size_t offset) const;

private:
    // Offsets of a text cut out of another, mapped back: runs of characters
    // that stayed together, each known by its first offset in both.
    struct Run {
        size_t from;
        size_t to;
    };
    // Starts a run at from, or moves one that starts there, in the runs
    // from first on.
    static void addRun(std::vector<Run>& runs, size_t first, size_t from, size_t to);
    static size_t mapOffset(std::span<const Run> runs, size_t offset);

    struct Line {
        std::string text;
        size_t firstRun = 0;  // its runs in lineRuns_, up to the next line's first
        size_t splicedEnd = 0;
    };

    size_t sourceOffset(size_t index, size_t offset) const;
    std::string positionAt(size_t sourceOffset) const;

    std::string_view source_;
    mutable std::vector<size_t> writtenLineStarts_;  // where each line as written starts, once asked
    std::vector<Run> splicedToSource_;  // the source with splices joined, mapped to the source
    std::vector<Run> lineRuns_;         // the lines' texts, mapped to the source with splices joined
    std::vector<Line> lines_;
};

}  // namespace d3d9asm
