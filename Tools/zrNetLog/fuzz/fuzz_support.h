#pragma once

#include "protocol/display_nodes.h"

// What the libFuzzer targets of the viewer share: the set-up and the checks
// that hold after any input.

// Silences the debug channel; call once, from LLVMFuzzerInitialize.
void initialiseFuzzing();

// Stops the run (a finding) when a message made more nodes than its budget
// allows: its nodes, plus the one red line that says the budget ended it.
void checkNodeBudget(const DisplayNode& topNode);

// A finding: the message is printed and the process aborts, so that libFuzzer
// keeps the input.
[[noreturn]] void fuzzFinding(const char* what);
