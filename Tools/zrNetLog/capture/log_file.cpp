#include "capture/log_file.h"

#include "diagnostics/debug_channel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void reportUnexpectedCharacter() { debugChannel("[getChunk]\nUnexpected character in input\n"); }

// The value of each character as a hexadecimal digit; -1 for any other.
constexpr std::array<int8_t, 256> kHexValues = [] {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[std::size_t(c)] = int8_t(c >= '0' && c <= '9'   ? c - '0'
                                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1);
    return values;
}();

int hexValue(int c) { return c == EOF ? -1 : kHexValues[std::size_t(c)]; }

bool isLineEnd(int c) { return c == '\n' || c == '\r' || c == EOF; }

// Whether bytes are valid UTF-8 (a quoted piece of a text file is shown as it
// stands only then).
bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Characters of the file in double quotes, fit for a message: quotes,
// backslashes and control characters escaped, and bytes outside ASCII as
// \xNN unless the piece is UTF-8 text.
std::string quoted(std::string_view chars) {
    const bool utf8 = isUtf8(chars);
    std::string text = "\"";
    for (const char c : chars) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
            text += "\\x";
            text += "0123456789abcdef"[byte >> 4];
            text += "0123456789abcdef"[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text + '"';
}

std::string quotedChar(int c) { return c == EOF ? std::string("the end of the file") : quoted(std::string(1, char(c))); }

// At most this much of a header line is read and quoted: a header the writer
// makes has at most 20 characters.
constexpr std::size_t kLongestHeaderShown = 40;

// Why a header line is not "[>>> N]" or "[<<< N]" (without its line end);
// empty when it is one, and then the direction and the stamp are set. The
// stamp is decimal with an optional sign, as the writer's "%d" makes it; a
// negative one is taken modulo 2^32, so the signed form reads back to the
// same 32-bit value, and unsigned ones up to 4294967295 are taken too.
std::string headerProblem(std::string_view line, bool cut, int& direction, uint32_t& timeStamp) {
    // The texts are made only for a line that is no header: this runs for every entry.
    const auto notHeader = [&](const std::string& why) {
        return quoted(line) + (cut ? "..." : "") + " is not a log entry header" + why;
    };
    if (line.empty()) return "an empty line is not a log entry header such as \"[>>> 1234]\"";
    if (line.size() < 5 || line[0] != '[' || line[4] != ' ' || (line.substr(1, 3) != ">>>" && line.substr(1, 3) != "<<<"))
        return notHeader(" such as \"[>>> 1234]\"");
    direction = line[1] == '>' ? 0 : 1;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return notHeader(": it has no closing \"]\"");
    if (close + 1 != line.size()) return notHeader(": it has text after its closing \"]\"");
    const std::string_view stamp = line.substr(5, close - 5);
    const bool negative = !stamp.empty() && stamp[0] == '-';
    const std::string_view digits = !stamp.empty() && (stamp[0] == '-' || stamp[0] == '+') ? stamp.substr(1) : stamp;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return notHeader(": its time stamp " + quoted(stamp) + " is not a number");
    uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + uint64_t(c - '0');
        if (value > 4294967295u) break;
    }
    if (value > (negative ? 2147483648u : 4294967295u))
        return notHeader(": its time stamp " + std::string(stamp) + " does not fit in 32 bits");
    if (cut) return notHeader("");
    timeStamp = negative ? uint32_t(0) - uint32_t(value) : uint32_t(value);
    return {};
}

// Why the characters at a byte position, and the one after them, are not two
// hexadecimal digits followed by a blank or a line end.
std::string bytePositionProblem(int first, int second, bool atLineStart) {
    if (first == '\n' || (first == '\r' && second == '\n') || first == EOF)
        return atLineStart ? "an empty line inside a log entry" : "the byte line ends in a blank";
    if (hexValue(first) >= 0 && isLineEnd(second))
        return quoted(std::string(1, char(first))) + " is cut short: a byte takes two hexadecimal digits";
    std::string chars(1, char(first));
    if (!isLineEnd(second)) chars += char(second);
    return quoted(chars) + " is not a byte in hexadecimal";
}

enum class EntryRead { Entry, End, Malformed };

// What made an entry malformed: where in the file (for its line) and why.
struct EntryProblem {
    uint64_t offset = 0;
    std::string text;
};

// The characters of an open file, read with the C library's own calls.
class FileChars {
public:
    explicit FileChars(std::FILE* file) : file_(file) {}
    int get() { return std::getc(file_); }
    void unget(int c) { std::ungetc(c, file_); }
    // The place of a problem is not told by getChunk.
    uint64_t offset() const { return 0; }

private:
    std::FILE* file_;
};

// A line that should be a header, without its line end, as far as it is
// read: at most kLongestHeaderShown characters, held without an allocation.
struct HeaderLine {
    std::array<char, kLongestHeaderShown> chars{};
    std::size_t size = 0;
    bool cut = false;   // the line goes on
    std::string_view text() const { return {chars.data(), size}; }
};

// Reads a line that should be a header, from its first character on (a
// carriage return before its line feed is part of the line end).
template <typename Chars>
HeaderLine readHeaderLine(Chars& in, int first) {
    HeaderLine line;
    for (int c = first; c != EOF && c != '\n'; c = in.get()) {
        if (line.size == line.chars.size()) {
            line.cut = true;
            return line;
        }
        line.chars[line.size++] = char(c);
    }
    if (line.size > 0 && line.chars[line.size - 1] == '\r') --line.size;
    return line;
}

// One entry as writeLogEntry writes it, over any source of characters with
// the calls of FileChars. A header line must start at the beginning of a
// line, right after the last byte's line end.
template <typename Chars>
EntryRead readEntry(Chars& in, std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction,
                    EntryProblem& problem) {
    const uint64_t entryStart = in.offset();
    const int first = in.get();
    if (first == EOF) return EntryRead::End;
    const auto malformed = [&](uint64_t offset, std::string text) {
        reportUnexpectedCharacter();
        problem = {offset, std::move(text)};
        return EntryRead::Malformed;
    };
    const HeaderLine header = readHeaderLine(in, first);
    std::string headerError = headerProblem(header.text(), header.cut, direction, timeStamp);
    if (!headerError.empty()) return malformed(entryStart, std::move(headerError));

    payload.clear();
    bool atLineStart = true;
    for (;;) {
        if constexpr (requires { in.buffered(); }) {
            // Byte positions as the writer writes them, straight from the
            // buffer while it holds three characters; anything else (the next
            // header, a carriage return, a problem, the buffer's end) is left
            // to the steps below, one character at a time.
            const std::string_view buffered = in.buffered();
            const char* p = buffered.data();
            const char* const end = p + buffered.size();
            for (; end - p >= 3; p += 3) {
                if (atLineStart && *p == '[') break;
                const int high = kHexValues[static_cast<unsigned char>(p[0])];
                const int low = kHexValues[static_cast<unsigned char>(p[1])];
                if ((high | low) < 0 || (p[2] != ' ' && p[2] != '\n')) break;
                payload.push_back(uint8_t(high << 4 | low));
                atLineStart = p[2] == '\n';
            }
            in.skip(std::size_t(p - buffered.data()));
        }
        const uint64_t position = in.offset();
        const int high = in.get();
        if (atLineStart && (high == EOF || high == '[')) {
            if (high == '[') in.unget(high);
            break;
        }
        const int low = high == EOF || high == '\n' ? EOF : in.get();
        const int highValue = hexValue(high);
        const int lowValue = hexValue(low);
        if (highValue < 0 || lowValue < 0) return malformed(position, bytePositionProblem(high, low, atLineStart));
        payload.push_back(uint8_t(highValue << 4 | lowValue));
        int separator = in.get();
        if (separator == '\r') {
            separator = in.get();
            if (separator != '\n')
                return malformed(position, "a carriage return after the byte " +
                                               quoted(std::string{char(high), char(low)}) + " is not followed by a line feed");
        }
        if (separator == EOF) break;
        if (separator != ' ' && separator != '\n')
            return malformed(position, quotedChar(separator) + " after the byte " +
                                           quoted(std::string{char(high), char(low)}) +
                                           " is neither a blank nor a line end");
        atLineStart = separator == '\n';
    }
    return EntryRead::Entry;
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
    FileChars chars(file);
    EntryProblem problem;
    return readEntry(chars, payload, timeStamp, direction, problem) == EntryRead::Entry;
}

std::string malformedLogMessage(const std::string& fileName, long line, const std::string& problem) {
    return fileName + ":" + std::to_string(line) + ": " + problem;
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

bool LogFileReader::next(std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction) {
    if (malformed() || readError_ != 0) return false;
    EntryProblem problem;
    const EntryRead read = readEntry(chars_, payload, timeStamp, direction, problem);
    if (chars_.readError() != 0) {
        readError_ = chars_.readError();
        return false;
    }
    if (read == EntryRead::Malformed) {
        malformedLine_ = lineOfOffset(problem.offset);
        problem_ = std::move(problem.text);
        return false;
    }
    if (read == EntryRead::End) return false;
    ++entries_;
    return true;
}

long LogFileReader::lineOfOffset(uint64_t offset) {
    // Only reached once, when reading stops; counting afresh is exact whatever
    // the lines before hold.
    long line = 1;
    if (offset == 0 || std::fseek(file_, 0, SEEK_SET) != 0) return line;
    char buffer[1 << 16];
    for (uint64_t left = offset; left > 0;) {
        const std::size_t got = std::fread(buffer, 1, std::size_t(std::min<uint64_t>(left, sizeof buffer)), file_);
        if (got == 0) break;
        line += long(std::count(buffer, buffer + got, '\n'));
        left -= got;
    }
    return line;
}
