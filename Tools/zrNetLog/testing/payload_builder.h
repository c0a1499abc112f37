#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Builds little-endian wire payloads for tests, benchmarks and sample traffic.
class PayloadBuilder {
public:
    PayloadBuilder& u8(uint8_t v) { bytes_.push_back(v); return *this; }
    PayloadBuilder& u16(uint16_t v) { return little(v, 2); }
    PayloadBuilder& u32(uint32_t v) { return little(v, 4); }
    PayloadBuilder& u64(uint64_t v) { return little(v, 8); }
    PayloadBuilder& i32(int32_t v) { return little(uint32_t(v), 4); }
    PayloadBuilder& f32(float v) { uint32_t b; std::memcpy(&b, &v, 4); return u32(b); }
    PayloadBuilder& f64(double v) { uint64_t b; std::memcpy(&b, &v, 8); return u64(b); }
    PayloadBuilder& bytes(std::initializer_list<uint8_t> list) { bytes_.insert(bytes_.end(), list); return *this; }
    PayloadBuilder& bytes(const std::vector<uint8_t>& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); return *this; }
    PayloadBuilder& zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); return *this; }
    // uint16 unit count, then UTF-16LE units (ASCII text here).
    PayloadBuilder& netString(std::string_view ascii) {
        u16(uint16_t(ascii.size()));
        for (char c : ascii) u16(uint8_t(c));
        return *this;
    }
    // A safe string with the length word's top bits set (no extra word) and
    // plain, uninverted bytes.
    PayloadBuilder& safeString(std::string_view utf8) {
        u16(uint16_t(0xF000 | utf8.size()));
        for (char c : utf8) u8(uint8_t(c));
        return *this;
    }
    // Parses "00 0a ff" style hex text; blanks and line feeds are ignored.
    PayloadBuilder& hex(std::string_view text) {
        int high = -1;
        for (char c : text) {
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) continue;
            if (high < 0) { high = v; } else { bytes_.push_back(uint8_t(high << 4 | v)); high = -1; }
        }
        return *this;
    }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& data() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }
    operator std::vector<uint8_t>() const { return bytes_; }

private:
    PayloadBuilder& little(uint64_t v, int count) {
        for (int i = 0; i < count; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};
