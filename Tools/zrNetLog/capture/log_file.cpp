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

bool getChunk(std::FILE* file, std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
    const int first = std::getc(file);
    if (first == EOF) return false;
    if (first != '[') {
        reportUnexpectedCharacter();
        return false;
    }

    char mark[4] = {};
    const std::size_t markLength = std::fread(mark, 1, 4, file);
    if (markLength >= 3 && std::memcmp(mark, ">>>", 3) == 0) {
        direction = 0;
    } else if (markLength >= 3 && std::memcmp(mark, "<<<", 3) == 0) {
        direction = 1;
    } else {
        reportUnexpectedCharacter();
        return false;
    }

    char rest[50] = {};
    if (std::fgets(rest, sizeof rest, file) == nullptr) rest[0] = '\0';
    timeStamp = parseTimeStamp(rest);

    payload.clear();
    for (;;) {
        const int next = std::getc(file);
        if (next == EOF) break;
        if (next == '[') {
            std::ungetc(next, file);
            break;
        }
        char position[3] = {char(next), 0, 0};
        int count = 1;
        for (; count < 3; ++count) {
            const int c = std::getc(file);
            if (c == EOF) break;
            position[count] = char(c);
        }
        payload.push_back(parseBytePosition(position, count < 2 ? count : 2));
    }
    return true;
}

bool LogFileReader::next(std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
    const long entryStart = std::ftell(file_);
    errno = 0;
    if (getChunk(file_, payload, timeStamp, direction)) {
        ++entries_;
        return true;
    }
    if (std::ferror(file_)) {
        readError_ = errno != 0 ? errno : EIO;
    } else if (!std::feof(file_) || std::ftell(file_) > entryStart) {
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
