#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>

enum qmErrorKind : int32_t {
    kNo_qmError = 0,
    kNilParam_qmError = 1,
    kBadParam_qmError = 2,
    kInternal_qmError = 3,
    kOS_qmError = 4,
};

// The name of an error kind as messages show it; "" for a kind outside the table.
const char* errorKindName(int32_t kind);

class qmException : public std::exception {
public:
    // The message is cut to the 63 bytes that the buffer holds.
    qmException(int32_t kind, int32_t parameter, const char* message);
    ~qmException() override = default;

    const char* what() const noexcept override { return message_; }
    int32_t kind() const { return kind_; }
    int32_t parameter() const { return parameter_; }

protected:
    qmException(int32_t kind, int32_t parameter);
    char message_[64] = {};

private:
    int32_t kind_;
    int32_t parameter_;
};

// Raised for a failure of the operating system; says only "kOS_qmError (-1)".
class qmOSException : public qmException {
public:
    qmOSException();
};

// A platform call failed; the text names the call and the system's reason.
class zrSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
