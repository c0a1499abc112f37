#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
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
// means there is no further entry. A malformed entry writes
// "[getChunk]\nUnexpected character in input\n" to the debug channel and
// returns false.
bool getChunk(std::FILE* file, std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction);

// Reads the entries of an open log file one by one as getChunk does and keeps
// what a reader tells its user when a file stops early: whether it ended at a
// malformed entry, the line of that entry, a failed read. It reads the file in
// large pieces of its own: the C library's character calls lock the file for
// every character once a process has threads.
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
    // The 1-based line on which the malformed entry starts; 0 when none.
    long malformedLine() const { return malformedLine_; }
    // The system's error number of a failed read; 0 when none.
    int readError() const { return readError_; }

private:
    // The file's characters from a buffer, with the calls getChunk makes.
    class Chars {
    public:
        explicit Chars(std::FILE* file) : file_(file), buffer_(1 << 16) {}
        int get();
        void unget(int c);
        std::size_t read(char* out, std::size_t count);
        bool getLine(char* out, int size);
        // Whether the file has no character left.
        bool atEnd();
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

    long lineOfOffset(long offset);

    std::FILE* file_;
    Chars chars_;
    std::size_t entries_ = 0;
    long malformedLine_ = 0;
    int readError_ = 0;
};
