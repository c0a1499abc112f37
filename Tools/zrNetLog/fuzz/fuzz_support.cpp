/*
 * Backs the fuzz targets: debug text goes to an empty sink, a message's tree is counted against
 * its node budget, and a finding ends the process.
 */
#include "fuzz/fuzz_support.h"

#include "diagnostics/debug_channel.h"
#include "protocol/message_budget.h"

#include <cstdio>
#include <cstdlib>

namespace {

uint64_t countNodes(const DisplayNode& node) {
    uint64_t count = 0;
    // Starts at the node itself, so a childless one counts 1.
    for (const DisplayNode* n = &node; n != nullptr; n = nextInPreOrder(n, &node)) ++count;
    return count;
}

}  // namespace

void initialiseFuzzing() {
    // Millions of inputs each write debug lines; nobody reads them.
    setDebugSink([](std::string_view) {});
}

void checkNodeBudget(const DisplayNode& topNode) {
    if (countNodes(topNode) > kMessageNodeLimit + 1) fuzzFinding("a message made more nodes than its budget allows");
}

void fuzzFinding(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::abort();
}
