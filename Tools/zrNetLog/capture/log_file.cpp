#include "capture/log_file.h"

#include "diagnostics/debug_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void reportUnexpectedCharacter() { debugChannel("[getChunk]\nUnexpected character in input\n"); }

// Parses like strtoul with base 10: leading blanks, an optional sign, digits up
// to the first other character; a negative value wraps modulo 2^32, so the
// signed stamps that the writer produces read back unchanged.
uint32_t parseTimeStamp(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + uint32_t(*p - '0');
    return negative ? uint32_t(0) - value : value;
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The two characters of a byte position, parsed like strtoul with base 16:
// leading white space skipped, stops at the first non-digit, 0 without digits.
uint8_t parseBytePosition(const char* chars, int count) {
    int i = 0;
    while (i < count && isSpace(chars[i])) ++i;
    unsigned value = 0;
    for (; i < count; ++i) {
        const int digit = hexValue(static_cast<unsigned char>(chars[i]));
        if (digit < 0) break;
        value = value * 16 + unsigned(digit);
    }
    return uint8_t(value);
}

}  // namespace

void writeLogEntry(std::FILE* file, int direction, uint32_t timeStamp, std::span<const uint8_t> payload) {
    std::fprintf(file, "[%s %d]\n", direction == 0 ? ">>>" : "<<<", static_cast<int32_t>(timeStamp));
    // Every byte takes exactly three characters: two digits and a blank, or a
    // line feed after every sixteenth and after the last byte.
    char line[16 * 3];
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        line[lineLength++] = kHexDigits[payload[i] >> 4];
        line[lineLength++] = kHexDigits[payload[i] & 0x0F];
        const bool endOfLine = (i + 1) % 16 == 0 || i + 1 == payload.size();
        line[lineLength++] = endOfLine ? '\n' : ' ';
        if (endOfLine) {
            std::fwrite(line, 1, lineLength, file);
            lineLength = 0;
        }
    }
    std::fflush(file);
}

namespace {

// The characters of an open file, read with the C library's own calls.
class FileChars {
public:
    explicit FileChars(std::FILE* file) : file_(file) {}
    int get() { return std::getc(file_); }
    void unget(int c) { std::ungetc(c, file_); }
    std::size_t read(char* out, std::size_t count) { return std::fread(out, 1, count, file_); }
    bool getLine(char* out, int size) { return std::fgets(out, size, file_) != nullptr; }

private:
    std::FILE* file_;
};

// getChunk's steps over any source of characters with the calls of FileChars.
template <typename Chars>
bool readEntry(Chars& in, std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
    const int first = in.get();
    if (first == EOF) return false;
    if (first != '[') {
        reportUnexpectedCharacter();
        return false;
    }

    char mark[4] = {};
    const std::size_t markLength = in.read(mark, 4);
    if (markLength >= 3 && std::memcmp(mark, ">>>", 3) == 0) {
        direction = 0;
    } else if (markLength >= 3 && std::memcmp(mark, "<<<", 3) == 0) {
        direction = 1;
    } else {
        reportUnexpectedCharacter();
        return false;
    }

    char rest[50] = {};
    if (!in.getLine(rest, sizeof rest)) rest[0] = '\0';
    timeStamp = parseTimeStamp(rest);

    payload.clear();
    for (;;) {
        const int next = in.get();
        if (next == EOF) break;
        if (next == '[') {
            in.unget(next);
            break;
        }
        char position[3] = {char(next), 0, 0};
        int count = 1;
        for (; count < 3; ++count) {
            const int c = in.get();
            if (c == EOF) break;
            position[count] = char(c);
        }
        payload.push_back(parseBytePosition(position, count < 2 ? count : 2));
    }
    return true;
}

}  // namespace

bool getChunk(std::FILE* file, std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
    FileChars chars(file);
    return readEntry(chars, payload, timeStamp, direction);
}

int LogFileReader::Chars::get() {
    if (next_ == end_ && !fill()) return EOF;
    ++offset_;
    return static_cast<unsigned char>(*next_++);
}

void LogFileReader::Chars::unget(int) {
    // Only the character just taken comes back, and it is still in the buffer.
    --next_;
    --offset_;
}

std::size_t LogFileReader::Chars::read(char* out, std::size_t count) {
    std::size_t done = 0;
    for (int c; done < count && (c = get()) != EOF;) out[done++] = char(c);
    return done;
}

bool LogFileReader::Chars::getLine(char* out, int size) {
    int length = 0;
    while (length < size - 1) {
        const int c = get();
        if (c == EOF) break;
        out[length++] = char(c);
        if (c == '\n') break;
    }
    out[length] = '\0';
    return length > 0;
}

bool LogFileReader::Chars::fill() {
    if (ended_) return false;
    errno = 0;
    const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (got == 0) {
        ended_ = true;
        if (std::ferror(file_)) readError_ = errno != 0 ? errno : EIO;
        return false;
    }
    next_ = buffer_.data();
    end_ = next_ + got;
    return true;
}

bool LogFileReader::Chars::atEnd() {
    if (next_ != end_) return false;
    return !fill();
}

bool LogFileReader::next(std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
    const long entryStart = long(chars_.offset());
    if (readEntry(chars_, payload, timeStamp, direction)) {
        ++entries_;
        return true;
    }
    if (chars_.readError() != 0) {
        readError_ = chars_.readError();
    } else if (!chars_.atEnd() || long(chars_.offset()) > entryStart) {
        // getChunk took characters of an entry it then rejected.
        malformedLine_ = lineOfOffset(entryStart);
    }
    return false;
}

long LogFileReader::lineOfOffset(long offset) {
    // Only reached once, when reading stops; counting afresh is exact even
    // where byte lines are not laid out as the writer lays them out.
    long line = 1;
    if (offset <= 0 || std::fseek(file_, 0, SEEK_SET) != 0) return line;
    char buffer[1 << 16];
    for (long left = offset; left > 0;) {
        const std::size_t got = std::fread(buffer, 1, std::size_t(std::min<long>(left, long(sizeof buffer))), file_);
        if (got == 0) break;
        line += long(std::count(buffer, buffer + got, '\n'));
        left -= long(got);
    }
    return line;
}
