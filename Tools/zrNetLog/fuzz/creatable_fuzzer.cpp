// libFuzzer target over decodeCreatable on its own: the input is one object,
// as a propagated buffer carries it, read from a closed queue with its size.
// Any input must decode or end in a DecodeError, within the message's budget,
// never reading more than the input holds.
#include "creatables/creatable_dispatch.h"
#include "fuzz/fuzz_support.h"
#include "protocol/message_budget.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialiseFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startMessageBudget();
    DisplayTree tree;
    DisplayNode* root = tree.appendTopNode(QStringLiteral("root"));
    ChunkQueue queue;
    queue.push(std::vector<uint8_t>(data, data + size), 0);
    try {
        decodeCreatable(root, queue, size);
    } catch (const DecodeError&) {
        // Ends this object's decoding; the caller shows the text.
    }
    checkNodeBudget(*root);
    if (queue.consumed() > size) fuzzFinding("more bytes consumed than the queue held");
    return 0;
}
