#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>

// A failed symbol or module lookup; caught inside the walk, which falls back
// to an address text.
class zrStackWalkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A symbol name longer than the lookup's buffer holds; carries the name's
// length in characters so that the lookup can retry with room for it.
class zrStackWalkBufferTooSmall : public std::exception {
public:
    explicit zrStackWalkBufferTooSmall(uint64_t nameLength) : nameLength_(nameLength) {}
    uint64_t nameLength() const { return nameLength_; }

private:
    uint64_t nameLength_;
};
