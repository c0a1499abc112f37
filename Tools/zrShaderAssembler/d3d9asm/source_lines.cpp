#include "source_lines.h"

#include <algorithm>

namespace d3d9asm {

void SourceLines::OffsetMap::add(size_t from, size_t to) {
    if (!runs_.empty() && runs_.back().from == from) runs_.back().to = to;
    else runs_.push_back({from, to});
}

size_t SourceLines::OffsetMap::map(size_t offset) const {
    auto after = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                  [](size_t value, const Run& run) { return value < run.from; });
    const Run& run = *std::prev(after);
    return run.to + (offset - run.from);
}

SourceLines::SourceLines(std::string_view source) : source_(source) {
    writtenLineStarts_.push_back(0);
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] == '\n') writtenLineStarts_.push_back(i + 1);

    // Splices are joined first, so that a comment may start across one.
    std::string spliced;
    spliced.reserve(source.size());
    splicedToSource_.add(0, 0);
    for (size_t i = 0; i < source.size(); ++i) {
        size_t splice = 0;
        if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '\n') splice = 2;
        else if (source[i] == '\\' && i + 2 < source.size() && source[i + 1] == '\r' && source[i + 2] == '\n') splice = 3;
        if (splice != 0) {
            i += splice - 1;
            splicedToSource_.add(spliced.size(), i + 1);
            continue;
        }
        spliced += source[i];
    }

    Line current;
    current.toSpliced.add(0, 0);
    bool inBlock = false;
    size_t blockStart = 0;
    for (size_t i = 0; i < spliced.size(); ++i) {
        char c = spliced[i];
        bool startsPair = i + 1 < spliced.size();
        if (c == '\n' && !inBlock) {
            current.splicedEnd = i > 0 && spliced[i - 1] == '\r' ? i - 1 : i;
            lines_.push_back(std::move(current));
            current = Line{};
            current.toSpliced.add(0, i + 1);
            continue;
        }
        if (inBlock) {
            if (c == '*' && startsPair && spliced[i + 1] == '/') {
                inBlock = false;
                ++i;
                current.toSpliced.add(current.text.size(), blockStart);
                current.text += ' ';
                current.toSpliced.add(current.text.size(), i + 1);
            }
            continue;
        }
        if (c == '/' && startsPair && spliced[i + 1] == '*') {
            inBlock = true;
            blockStart = i;
            ++i;
            continue;
        }
        if (c == '/' && startsPair && spliced[i + 1] == '/') {
            while (i + 1 < spliced.size() && spliced[i + 1] != '\n') ++i;
            continue;
        }
        current.text += c;
    }
    current.splicedEnd = spliced.size();
    lines_.push_back(std::move(current));
}

size_t SourceLines::sourceOffset(size_t index, size_t offset) const {
    const Line& line = lines_[index];
    return splicedToSource_.map(offset >= line.text.size() ? line.splicedEnd : line.toSpliced.map(offset));
}

std::string SourceLines::positionAt(size_t sourceOffset) const {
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
        if (breakStart > begin && source_[breakStart - 1] == '\\') {
            ++end;
            continue;
        }
        break;
    }
    return source_.substr(begin, end - begin);
}

std::string SourceLines::positionIn(std::string_view written, size_t offset) const {
    return positionAt(static_cast<size_t>(written.data() - source_.data()) + offset);
}

}  // namespace d3d9asm
