#include "protocol/message_budget.h"
#include "protocol/display_nodes.h"

#include <string>

namespace {

struct Budget {
    uint64_t substreamBytes = 0;
    uint64_t nodes = 0;
};

// Each thread decodes one message from start to end before the next one starts.
thread_local Budget tBudget;

}  // namespace

void startMessageBudget() { tBudget = Budget{}; }

void chargeSubstreamBytes(uint64_t bytes) {
    const uint64_t total = tBudget.substreamBytes + bytes;
    if (total > kMessageSubstreamLimitBytes)
        throw MessageOverBudget(std::string(kSubstreamLimitText) + " this message's substreams would hold " +
                                std::to_string(total) + " bytes, " +
                                std::to_string(total - kMessageSubstreamLimitBytes) + " more than the " +
                                std::to_string(kMessageSubstreamLimitBytes) + " allowed");
    tBudget.substreamBytes = total;
}

void chargeDisplayNode() {
    // Counting on to learn the message's full size would cost what the limit
    // is there to prevent, so the text says only that it was passed.
    if (tBudget.nodes >= kMessageNodeLimit)
        throw MessageOverBudget(std::string(kNodeLimitText) + " this message would make more than the " +
                                std::to_string(kMessageNodeLimit) + " nodes allowed");
    ++tBudget.nodes;
}

uint64_t messageSubstreamBytes() { return tBudget.substreamBytes; }
uint64_t messageNodeCount() { return tBudget.nodes; }
