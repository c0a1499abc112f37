#pragma once

#include "testing/payload_builder.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Pieces of Auth payloads, spliced into a PayloadBuilder with bytes(...).

// UTF-16LE units, no count.
inline std::vector<uint8_t> wideUnits(std::u16string_view text) {
    PayloadBuilder units;
    for (char16_t unit : text) units.u16(unit);
    return units.take();
}

// A net string of any text: uint16 unit count, then the units.
inline std::vector<uint8_t> netText(std::u16string_view text) {
    return PayloadBuilder().u16(uint16_t(text.size())).bytes(wideUnits(text)).take();
}

// A sized wide string as the client writes it: byte count including the
// terminator unit, the units, the terminator.
inline std::vector<uint8_t> sizedWideString(std::u16string_view text) {
    return PayloadBuilder().u32(uint32_t(2 * (text.size() + 1))).bytes(wideUnits(text)).u16(0).take();
}

// A fixed wide string buffer of the given units, zero-filled after the text.
inline std::vector<uint8_t> fixedWideString(std::u16string_view text, std::size_t units) {
    return PayloadBuilder().bytes(wideUnits(text)).zeros(2 * (units - text.size())).take();
}

// count bytes first, first + 1, ...: recognisable uuids, digests and keys.
inline std::vector<uint8_t> byteRun(uint8_t first, std::size_t count) {
    PayloadBuilder run;
    for (std::size_t i = 0; i < count; ++i) run.u8(uint8_t(first + i));
    return run.take();
}
