// libFuzzer target over one protocol's message decoder (ZR_FUZZ_PROTOCOL: 0
// GateKeeper, 1 Auth, 2 Game), driven as the window drives it: the input's
// records are queued with a closed feed and drained into a tree. Any input
// must decode without crashing or hanging, within each message's budget, and
// leave nothing queued.
#include "game/message_queues.h"
#include "protocol/display_nodes.h"
#include "fuzz/fuzz_support.h"
#include "testing/fuzz_records.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MessageQueues queues;
    for (LogRecord& record : splitFuzzRecords(data, size, ZR_FUZZ_PROTOCOL)) queues.push(std::move(record));
    // Each message is checked and freed once decoded, as the headless decoder
    // frees it, so that memory shows what one message costs.
    DisplayTree tree;
    const auto checkAndFree = [&tree] {
        for (const DisplayNode* top = tree.firstTop(); top != nullptr; top = top->nextSibling()) checkNodeBudget(*top);
        tree.clear();
        return true;
    };
    if (!queues.drain(tree, checkAndFree)) fuzzFinding("the drain was turned away");
    if (queues.remaining() != 0) fuzzFinding("bytes were left queued after the drain");
    return 0;
}
