#pragma once

#include <stdexcept>
#include <string>

// One log file to decode and the protocol it holds (0 GateKeeper, 1 Auth, 2 Game).
struct DumpInput {
    std::string path;
    int protocolIndex;
};

// Ends the run: an input that cannot be read, or output that cannot be
// written. The text says which.
class DumpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
