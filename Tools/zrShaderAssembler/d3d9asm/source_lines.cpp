/*
 * Cuts the source twice, first joining splices and then removing comments while splitting into
 * lines, and records for each cut where the surviving characters came from. The constructor does
 * all the cutting; the queries only undo it, going from line text to spliced text to source. Runs
 * are ordered by their first offset, which restarts at 0 for each line, so a line's offsets make
 * sense only with its own slice of lineRuns_.
 */
#include "source_lines.h"

#include <algorithm>

namespace d3d9asm {

// Moving a run keeps first offsets distinct: two splices in a row after "a" first record {1, 3},
// then turn it into {1, 5}.
void SourceLines::addRun(std::vector<Run>& runs, size_t first, size_t from, size_t to) {
    if (runs.size() > first && runs.back().from == from) runs.back().to = to;
    else runs.push_back({from, to});
}

// Finds the last run starting at or before offset, so the runs must be sorted and begin at 0. For
// "ab\\\ncd" they are {0, 0} and {2, 4}, and offset 3 maps to 4 + (3 - 2) = 5, the d.
size_t SourceLines::mapOffset(std::span<const Run> runs, size_t offset) {
    auto after = std::upper_bound(runs.begin(), runs.end(), offset,
                                  [](size_t value, const Run& run) { return value < run.from; });
    const Run& run = *std::prev(after);
    return run.to + (offset - run.from);
}

SourceLines::SourceLines(std::string_view source) : source_(source) {
    // Splices are joined first, so that a comment may start across one.
    // Text is copied in runs between the characters that matter.
    std::string spliced;
    spliced.reserve(source.size());
    splicedToSource_.push_back({0, 0});
    for (size_t i = 0; i < source.size();) {
        size_t backslash = std::min(source.find('\\', i), source.size());
        spliced.append(source.substr(i, backslash - i));
        i = backslash;
        if (i == source.size()) break;
        size_t splice = source.compare(i, 2, "\\\n") == 0 ? 2 : source.compare(i, 3, "\\\r\n") == 0 ? 3 : 0;
        if (splice == 0) {
            spliced += '\\';
            ++i;
            continue;
        }
        i += splice;
        addRun(splicedToSource_, 0, spliced.size(), i);
    }

    Line current;
    lineRuns_.push_back({0, 0});
    for (size_t i = 0; i < spliced.size();) {
        size_t stop = std::min(spliced.find_first_of("\n/", i), spliced.size());
        current.text.append(spliced, i, stop - i);
        i = stop;
        if (i == spliced.size()) break;
        if (spliced[i] == '\n') {
            // The '\r' stays in the line's text, but the line's end is placed on it.
            current.splicedEnd = i > 0 && spliced[i - 1] == '\r' ? i - 1 : i;
            lines_.push_back(std::move(current));
            current = Line{};
            current.firstRun = lineRuns_.size();
            lineRuns_.push_back({0, ++i});
        } else if (spliced.compare(i, 2, "/*") == 0) {
            // The line ends swallowed inside it are left out of the count of lines.
            size_t close = spliced.find("*/", i + 2);
            if (close == std::string::npos) {
                i = spliced.size();
                break;
            }
            addRun(lineRuns_, current.firstRun, current.text.size(), i);
            current.text += ' ';
            i = close + 2;
            addRun(lineRuns_, current.firstRun, current.text.size(), i);
        } else if (spliced.compare(i, 2, "//") == 0) {
            // Stops on the '\n' without passing it, so that the branch above still ends the line.
            i = std::min(spliced.find('\n', i), spliced.size());
        } else {
            current.text += '/';
            ++i;
        }
    }
    // Runs even for an empty source, so there is at least one line.
    current.splicedEnd = spliced.size();
    lines_.push_back(std::move(current));
}

size_t SourceLines::sourceOffset(size_t index, size_t offset) const {
    const Line& line = lines_[index];
    size_t runsEnd = index + 1 < lines_.size() ? lines_[index + 1].firstRun : lineRuns_.size();
    std::span<const Run> runs(lineRuns_.data() + line.firstRun, runsEnd - line.firstRun);
    // The end needs splicedEnd because a removed comment may lie between the last character and
    // the line break.
    return mapOffset(splicedToSource_, offset >= line.text.size() ? line.splicedEnd : mapOffset(runs, offset));
}

std::string SourceLines::positionAt(size_t sourceOffset) const {
    // Built for the first message: most sources have none.
    if (writtenLineStarts_.empty()) {
        writtenLineStarts_.push_back(0);
        for (size_t i = source_.find('\n'); i != std::string_view::npos; i = source_.find('\n', i + 1))
            writtenLineStarts_.push_back(i + 1);
    }
    // The number of line starts at or before the offset is the line number, counted from 1.
    auto after = std::upper_bound(writtenLineStarts_.begin(), writtenLineStarts_.end(), sourceOffset);
    size_t line = static_cast<size_t>(after - writtenLineStarts_.begin());
    return std::to_string(line) + ":" + std::to_string(sourceOffset - *std::prev(after) + 1);
}

std::string SourceLines::position(size_t index, size_t offset) const {
    return positionAt(sourceOffset(index, offset));
}

std::string_view SourceLines::writtenRest(size_t index, size_t offset) const {
    size_t begin = std::min(sourceOffset(index, offset), source_.size());
    size_t end = begin;
    for (;;) {
        end = source_.find('\n', end);
        if (end == std::string_view::npos) {
            end = source_.size();
            break;
        }
        size_t breakStart = end > begin && source_[end - 1] == '\r' ? end - 1 : end;
        // A backslash before the break means a splice, so the search goes on. Block comments are
        // not considered: a line end inside one ends the text.
        if (breakStart > begin && source_[breakStart - 1] == '\\') {
            ++end;
            continue;
        }
        break;
    }
    return source_.substr(begin, end - begin);
}

// Subtracts pointers, so written must be a view into source_ itself, not a copy.
std::string SourceLines::positionIn(std::string_view written, size_t offset) const {
    return positionAt(static_cast<size_t>(written.data() - source_.data()) + offset);
}

}  // namespace d3d9asm
