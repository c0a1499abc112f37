#pragma once

#include "protocol/display_nodes.h"

// Table-driven checks of creatable decoders, for the tests of creatables/.

#include "creatables/creatable_dispatch.h"
#include "testing/creatable_builder.h"
#include "testing/decode_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct CreatableCase {
    const char* name;
    std::vector<uint8_t> bytes;   // class id first
    uint64_t consumed;
    std::string tree;             // the lines under "root"
    std::string debug = "";
    std::string returned = "";    // the object's name, when the case checks it
    std::string error = "";       // the text of an error that ends the message
    bool messageMarked = false;   // root, the message's top node, turned bold and red
};

// Decodes each case's bytes with decodeCreatable (size 0) under a node "root",
// one unread byte after them, and compares everything.
inline void runCreatableCases(const std::vector<CreatableCase>& cases) {
    for (const CreatableCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeHarness harness;
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0xEE);
        QString returned;
        const DecodeResult result = harness.decodeUnder(
            [&](DisplayNode* root, ChunkQueue& queue) { returned = decodeCreatable(root, queue, 0); }, bytes);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.consumed, c.consumed);
        EXPECT_EQ(result.tree, (c.messageMarked ? "root [fg=#ff0000 bold]\n" : "root\n") + c.tree);
        EXPECT_EQ(result.debug, c.debug);
        if (!c.returned.empty()) {
            EXPECT_EQ(returned.toStdString(), c.returned);
        }
    }
}

// Indents every line of a tree text by the given number of levels.
inline std::string indented(const std::string& lines, int levels) {
    const std::string pad(std::size_t(levels) * 2, ' ');
    std::string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        out += pad + lines.substr(start, end - start + 1);
        start = end + 1;
    }
    return out;
}

// The lines of a message header without sender, receivers, time or flags.
inline const std::string kEmptyHeaderLines =
    "<zrMessage>\n"
    "  Sender: (NULL)\n"
    "  Receivers\n"
    "  Timestamp: 0\n"
    "  Bcast Flags: 0x00000000\n";
inline constexpr uint64_t kEmptyHeaderBytes = 1 + 4 + 8 + 4;

// A message's class id and an empty message header.
inline PayloadBuilder messageStart(uint16_t classId) {
    PayloadBuilder out;
    out.u16(classId);
    appendEmptyMessageHeader(out);
    return out;
}
