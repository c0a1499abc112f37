/*
 * Turns the bytes of a chunk queue into numbers and display texts, and formats plain values for
 * display. The integer readers share one little-endian template, and the reals, strings and result
 * codes are built on them, while the uuid and the digest take raw bytes from the queue. Reading
 * consumes the queue, so fields must be read in wire order, and a reader that took one word too
 * few or too many would shift every field after it. The text functions at the end work on values
 * alone and touch no queue.
 */
#include "protocol/payload_readers.h"

#include "protocol/decode_error.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Assembles the value byte by byte, so the result doesn't depend on the host's byte order. The
// work is done in the unsigned type and cast at the end: FE FF gives 0xFFFE, which as int16_t is
// -2.
template <typename T>
T readLittleEndian(ChunkQueue& queue) {
    uint8_t bytes[sizeof(T)];
    queue.read(bytes, sizeof bytes);
    std::make_unsigned_t<T> value = 0;
    // Each byte is widened before the shift; for a 64-bit value the shift reaches 56, which would
    // be undefined on a plain int.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::make_unsigned_t<T>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

// The position in this table is the code itself, so a name inserted or dropped in the middle
// renames each code after it.
constexpr const char* kResultCodeNames[] = {
    "kNetSuccess", "kNetErrInternalError", "kNetErrTimeout", "kNetErrBadServerData", "kNetErrAgeNotFound",
    "kNetErrConnectFailed", "kNetErrDisconnected", "kNetErrFileNotFound", "kNetErrOldBuildId",
    "kNetErrRemoteShutdown", "kNetErrTimeoutOdbc", "kNetErrAccountAlreadyExists", "kNetErrPlayerAlreadyExists",
    "kNetErrAccountNotFound", "kNetErrPlayerNotFound", "kNetErrInvalidParameter", "kNetErrNameLookupFailed",
    "kNetErrLoggedInElsewhere", "kNetErrVaultNodeNotFound", "kNetErrMaxPlayersOnAcct",
    "kNetErrAuthenticationFailed", "kNetErrStateObjectNotFound", "kNetErrLoginDenied",
    "kNetErrCircularReference", "kNetErrAccountNotActivated", "kNetErrKeyAlreadyUsed", "kNetErrKeyNotFound",
    "kNetErrActivationCodeNotFound", "kNetErrPlayerNameInvalid", "kNetErrNotSupported",
    "kNetErrServiceForbidden", "kNetErrAuthTokenTooOld", "kNetErrMustUsePartnerClient",
    "kNetErrTooManyFailedLogins", "kNetErrPartnerConnectionFailed", "kNetErrGTTooManyAuthOptions",
    "kNetErrGTMissingParameter", "kNetErrGTServerError", "kNetErrAccountBanned", "kNetErrKickedByCCR",
    "kNetErrScoreWrongType", "kNetErrScoreNotEnoughPoints", "kNetErrScoreAlreadyExists",
    "kNetErrScoreNoDataFound", "kNetErrInviteNoMatchingPlayer", "kNetErrInviteTooManyHoods", "kNetErrNeedToPay",
    "kNetErrServerBusy", "kNetErrVaultNodeAccessViolation",
};
static_assert(std::size(kResultCodeNames) == 49);

// The length word of a safe string; an extra word follows when its top four
// bits are all clear.
uint16_t readSafeLength(ChunkQueue& queue) {
    const uint16_t lengthWord = readUInt16(queue);
    // The extra word is read only to move past it. 0x0003 gives length 3 and takes four bytes,
    // 0xF003 gives length 3 and takes two.
    if ((lengthWord & 0xF000) == 0) readUInt16(queue);
    // Twelve bits remain, so a safe string has at most 4095 units and needs no checkFieldSize.
    return lengthWord & 0x0FFF;
}

}  // namespace

uint8_t readUInt8(ChunkQueue& queue) { return readLittleEndian<uint8_t>(queue); }
int8_t readInt8(ChunkQueue& queue) { return readLittleEndian<int8_t>(queue); }
// Any nonzero byte counts as true, not just 1.
bool readBool(ChunkQueue& queue) { return readUInt8(queue) != 0; }
uint16_t readUInt16(ChunkQueue& queue) { return readLittleEndian<uint16_t>(queue); }
int16_t readInt16(ChunkQueue& queue) { return readLittleEndian<int16_t>(queue); }
uint32_t readUInt32(ChunkQueue& queue) { return readLittleEndian<uint32_t>(queue); }
int32_t readInt32(ChunkQueue& queue) { return readLittleEndian<int32_t>(queue); }
uint64_t readUInt64(ChunkQueue& queue) { return readLittleEndian<uint64_t>(queue); }

float readFloat(ChunkQueue& queue) {
    const uint32_t bits = readUInt32(queue);
    float value;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double readDouble(ChunkQueue& queue) {
    const uint64_t bits = readUInt64(queue);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string fieldTooLargeText(uint64_t byteCount) {
    return QStringLiteral("Field too large (%1 bytes)").arg(byteCount).toStdString();
}

// A size of exactly kLargestFieldBytes still passes. Call it before reserving or reading the
// field, as the throw must come while the queue still stands at the field's first byte.
void checkFieldSize(uint64_t byteCount) {
    if (byteCount > kLargestFieldBytes) throw DecodeError(fieldTooLargeText(byteCount));
}


QString readNetString(ChunkQueue& queue) {
    const uint16_t units = readUInt16(queue);
    // The 16-bit count limits this buffer to 65535 units, far below kLargestFieldBytes.
    std::vector<char16_t> text(units);
    for (char16_t& unit : text) unit = readUInt16(queue);
    return QString::fromUtf16(text.data(), units);
}

QString readSafeString(ChunkQueue& queue) {
    const uint16_t length = readSafeLength(queue);
    QByteArray bytes(length, Qt::Uninitialized);
    queue.read(bytes.data(), length);
    // The first byte alone decides for the whole string: 9E 9D 9C becomes "abc", while 61 C3 stays
    // as it is although its second byte has the top bit set. The length test comes first because
    // an empty string has no first byte.
    if (length > 0 && (static_cast<uint8_t>(bytes[0]) & 0x80) != 0)
        for (char& byte : bytes) byte = char(~byte);
    return QString::fromUtf8(bytes);
}

QString readWideSafeString(ChunkQueue& queue) {
    const uint16_t length = readSafeLength(queue);
    std::vector<char16_t> text(length);
    for (char16_t& unit : text) unit = readUInt16(queue);
    // Read even when the length is 0, and kept out of the text and the inversion. Without it the
    // next field would start two bytes early.
    readUInt16(queue);   // terminator
    if (length > 0 && (text[0] & 0x8000) != 0)
        for (char16_t& unit : text) unit = char16_t(~unit);
    return QString::fromUtf16(text.data(), length);
}

QString readUuid(ChunkQueue& queue) {
    uint8_t bytes[16];
    queue.read(bytes, sizeof bytes);
    return uuidText(bytes);
}

QString readDigest20(ChunkQueue& queue) {
    uint8_t bytes[20];
    queue.read(bytes, sizeof bytes);
    // The bytes keep their wire order and give 40 lower-case digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

QString readResultCode(ChunkQueue& queue) { return resultCodeName(readUInt32(queue)); }

QString boolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Precision -1 selects the default of six digits, so 1234567.5 becomes "1.23457e+06".
QString realText(double value) { return QStringLiteral("%1").arg(value, 0, 'g', -1); }

// The digit count is a minimum, never a cut: 0x26B with 4 gives "026b", 0x12345 with 4 gives
// "12345".
QString hexText(uint64_t value, int minimumDigits) {
    return QStringLiteral("%1").arg(value, minimumDigits, 16, QLatin1Char('0'));
}

// The first three groups are little-endian numbers, so 78 56 34 12 is shown as 12345678. The last
// eight bytes are shown in wire order, with a dash after the second of them.
QString uuidText(const uint8_t (&bytes)[16]) {
    const uint32_t d1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
    const uint16_t d2 = uint16_t(bytes[4] | bytes[5] << 8);
    const uint16_t d3 = uint16_t(bytes[6] | bytes[7] << 8);
    QString text = QStringLiteral("{%1-%2-%3-").arg(hexText(d1, 8), hexText(d2, 4), hexText(d3, 4));
    for (int i = 8; i < 16; ++i) {
        text += hexText(bytes[i], 2);
        if (i == 9) text += QLatin1Char('-');
    }
    return text + QLatin1Char('}');
}

QString resultCodeName(uint32_t code) {
    if (code < std::size(kResultCodeNames)) return QString::fromLatin1(kResultCodeNames[code]);
    return QStringLiteral("(INVALID RESULT CODE - %1)").arg(code);
}

std::optional<uint32_t> resultCodeOfName(QStringView text) {
    static const QLatin1String kInvalidStart("(INVALID RESULT CODE - ");
    if (text.startsWith(kInvalidStart) && text.endsWith(QLatin1Char(')'))) {
        // The prefix ends in a blank and the text in a bracket, so the two can't overlap and the
        // length is never negative. A 27-character text leaves 27 - 23 - 1 = 3 digits.
        const QStringView digits = text.sliced(kInvalidStart.size(), text.size() - kInvalidStart.size() - 1);
        bool ok = false;
        const uint32_t code = digits.toUInt(&ok);
        // Only the text that resultCodeName makes: decimal, no sign or blank, and past the names.
        if (ok && code >= std::size(kResultCodeNames) && QString::number(code) == digits) return code;
        return std::nullopt;
    }
    // Names must match exactly, including case.
    for (uint32_t code = 0; code < std::size(kResultCodeNames); ++code)
        if (text == QLatin1String(kResultCodeNames[code])) return code;
    return std::nullopt;
}

// Written digit by digit: every message's top line has one, and the window
// makes it again for every line it paints and every message it searches.
QString timeText(uint32_t timeStamp) {
    // The stamp counts ten-millionths of a second. Both divisions cut off rather than round:
    // 123456789 gives 12 seconds and 12345 % 1000 = 345 milliseconds, so "00012.345".
    uint32_t seconds = timeStamp / 10000000u;   // at most 429: five digits always do
    uint32_t milliseconds = (timeStamp / 10000u) % 1000u;
    QChar text[9];
    text[5] = QLatin1Char('.');
    // Filled from the last digit to the first, as the remainder by 10 yields the lowest digit
    // first; the leading places become zeros by themselves.
    for (int digit = 4; digit >= 0; --digit, seconds /= 10) text[digit] = QLatin1Char(char('0' + seconds % 10));
    for (int digit = 8; digit >= 6; --digit, milliseconds /= 10)
        text[digit] = QLatin1Char(char('0' + milliseconds % 10));
    return QString(text, 9);
}
