#pragma once

#include "analysis/dump_input.h"
#include "analysis/transactions.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The pairing of requests and replies over the inputs of a dump, found by
// decoding each input once ahead of the dump itself (its two directions
// merged into time order), since a request is written before its replies are
// read. Each input is a capture of its own. Keeps, for every message, its
// stamp and name (8 bytes), and the pairs.
class DumpPairing {
public:
    // Decodes the inputs (their debug lines are the dump's, written once, by
    // the dump itself). Throws DumpFailure as the dump does.
    explicit DumpPairing(const std::vector<DumpInput>& inputs);

    // Appends the message's generated lines: its replies, or its request, or
    // that there is none; nothing for a message without a Trans ID.
    void addLines(DisplayNode* top, std::size_t input, int direction, uint64_t ordinal) const;

    // Of a request (a client-to-server message with a Trans ID): the time to
    // its first reply, or nothing in it when unanswered; nothing for any
    // other message.
    std::optional<std::optional<int64_t>> requestOutcome(const DisplayNode& top, std::size_t input, int direction,
                                                         uint64_t ordinal) const;

private:
    struct Message {
        uint32_t stamp;
        uint32_t name;
    };
    struct Input {
        std::unique_ptr<PairingScope> scope = std::make_unique<PairingScope>();
        std::array<std::vector<Message>, 2> messages;
    };

    uint32_t nameId(QStringView name);

    std::vector<Input> inputs_;
    std::vector<QString> names_;
    QHash<QString, uint32_t> nameIds_;
};
