#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Log files are hex dumps with one header line per record:
//   [>>> 7]
//   00 00 01 00 00 00
// written and read without line-end translation (open them in binary mode).

// Appends one entry and flushes the file, so that the entry is on disk before
// the next record is read.
void writeLogEntry(std::FILE* file, int direction, uint32_t timeStamp, std::span<const uint8_t> payload);

// Reads the next entry of a log file. On true, payload holds the entry's bytes
// (its earlier contents discarded) and timeStamp and direction are set; false
// means there is no further entry. An entry that is not laid out as
// writeLogEntry lays it out (a header line that is not "[>>> N]" or "[<<< N]",
// a byte position that is not two hexadecimal digits followed by a blank or a
// line end, a byte cut short) is not returned: it writes
// "[getChunk]\nUnexpected character in input\n" to the debug channel and
// returns false. A carriage return right before a line feed is accepted, so a
// log copied with two-character line ends reads the same.
bool getChunk(std::FILE* file, std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction);

// "FILE:LINE: PROBLEM": how the readers of log files say where and why a file
// stopped being readable.
std::string malformedLogMessage(const std::string& fileName, long line, const std::string& problem);

// Reads the entries of an open log file one by one as getChunk does and keeps
// what a reader tells its user when a file stops early: whether it ended at a
// malformed entry, the line and the problem found there, a failed read. It
// reads the file in large pieces of its own: the C library's character calls
// lock the file for every character once a process has threads.
class LogFileReader {
public:
    explicit LogFileReader(std::FILE* file) : file_(file), chars_(file) {}

    // The next entry, as getChunk; false at the end of the file, at a
    // malformed entry or when the file cannot be read.
    bool next(std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction);

    std::size_t entries() const { return entries_; }
    // Bytes of the file read so far.
    uint64_t offset() const { return chars_.offset(); }
    bool malformed() const { return malformedLine_ > 0; }
    // The 1-based line on which the problem was found; 0 when none.
    long malformedLine() const { return malformedLine_; }
    // What is wrong there, such as "\"zz\" is not a byte in hexadecimal";
    // empty when nothing is.
    const std::string& problem() const { return problem_; }
    // malformedLogMessage for this file's problem.
    std::string malformedMessage(const std::string& fileName) const {
        return malformedLogMessage(fileName, malformedLine_, problem_);
    }
    // The system's error number of a failed read; 0 when none.
    int readError() const { return readError_; }

private:
    // The file's characters from a buffer, with the calls getChunk makes.
    class Chars {
    public:
        explicit Chars(std::FILE* file) : file_(file), buffer_(1 << 16) {}
        int get() {
            if (next_ == end_ && !fill()) return EOF;
            ++offset_;
            return static_cast<unsigned char>(*next_++);
        }
        // Only the character just taken comes back, and it is still in the buffer.
        void unget(int) {
            --next_;
            --offset_;
        }
        // The characters that are in the buffer now, for a reader that takes
        // many at once; skip passes over those it took.
        std::string_view buffered() const { return {next_, std::size_t(end_ - next_)}; }
        void skip(std::size_t count) {
            next_ += count;
            offset_ += count;
        }
        uint64_t offset() const { return offset_; }
        int readError() const { return readError_; }

    private:
        bool fill();

        std::FILE* file_;
        std::vector<char> buffer_;
        const char* next_ = nullptr;
        const char* end_ = nullptr;
        uint64_t offset_ = 0;
        bool ended_ = false;
        int readError_ = 0;
    };

    long lineOfOffset(uint64_t offset);

    std::FILE* file_;
    Chars chars_;
    std::size_t entries_ = 0;
    long malformedLine_ = 0;
    std::string problem_;
    int readError_ = 0;
};
