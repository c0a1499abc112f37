#pragma once

// What the libFuzzer targets of the viewer share: the Qt set-up the decoders
// need and the checks that hold after any input.

#include <QTreeWidget>

// Creates the application (offscreen platform) and silences the debug
// channel; call once, from LLVMFuzzerInitialize.
void initialiseFuzzing();

// The tree that the decoders of one input fill; empty at the start of each input.
QTreeWidget& fuzzTree();

// Stops the run (a finding) when a message made more nodes than its budget
// allows: its nodes, plus the one red line that says the budget ended it.
void checkNodeBudget(const QTreeWidgetItem& topNode);

// A finding: the message is printed and the process aborts, so that libFuzzer
// keeps the input.
[[noreturn]] void fuzzFinding(const char* what);
