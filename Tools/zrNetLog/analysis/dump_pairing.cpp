/*
 * Decodes the inputs of a dump ahead of time and then answers, for a message given by input,
 * direction and ordinal, which messages it is paired with. The constructor merges the two
 * directions of an input by time stamp, records a stamp and a name id for the message at hand and
 * offers it to that input's PairingScope. The const queries look an ordinal up in the scope and
 * turn the indices they get back into stamps and names from the opposite direction's list.
 */
#include "analysis/dump_pairing.h"

#include "analysis/message_names.h"
#include "analysis/message_stream.h"
#include "analysis/time_order.h"
#include "diagnostics/debug_channel.h"

DumpPairing::DumpPairing(const std::vector<DumpInput>& inputs) {
    const DebugChannelMute mute;
    inputs_.resize(inputs.size());
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        Input& input = inputs_[index];
        const auto readings = std::make_shared<LogFileReadings>();
        std::unique_ptr<MessageStream> streams[2] = {std::make_unique<MessageStream>(inputs[index], 0, readings),
                                                     std::make_unique<MessageStream>(inputs[index], 1, readings)};
        TimelineMerge merge(2);
        const auto decodeNext = [&](int direction) {
            if (streams[direction]->next()) {
                merge.offer(std::size_t(direction), streams[direction]->message().timeStamp);
            } else {
                merge.end(std::size_t(direction));
                input.scope->end(direction);
            }
        };
        // The merge has to hear from both directions, a first message or an end, before it can
        // tell which comes first.
        decodeNext(0);
        decodeNext(1);
        while (const std::optional<std::size_t> next = merge.next()) {
            const int direction = int(*next);
            const DecodedMessage& message = streams[direction]->message();
            // Messages without a Trans ID are stored too, because an ordinal serves as the index
            // into this list.
            input.messages[std::size_t(direction)].push_back({message.timeStamp, nameId(messageNameOf(*message.top))});
            input.scope->offer(direction, message.timeStamp, transIdOf(*message.top));
            // Comes last, since it moves the stream on from the message that the lines above still
            // read.
            decodeNext(direction);
        }
    }
}

// Stores a name once and hands out its position in names_ as the id: the names A, B, A get 0, 1,
// 0.
uint32_t DumpPairing::nameId(QStringView name) {
    const auto found = nameIds_.constFind(name.toString());
    if (found != nameIds_.constEnd()) return *found;
    const auto id = uint32_t(names_.size());
    names_.push_back(name.toString());
    nameIds_.insert(names_.back(), id);
    return id;
}

void DumpPairing::addLines(DisplayNode* top, std::size_t inputIndex, int direction, uint64_t ordinal) const {
    if (!transIdOf(*top)) return;
    const Input& input = inputs_[inputIndex];
    const auto& own = input.messages[std::size_t(direction)];
    const auto& other = input.messages[std::size_t(1 - direction)];
    if (ordinal >= own.size()) return;
    const uint32_t stamp = own[ordinal].stamp;
    if (direction == 0) {
        const std::optional<std::vector<uint32_t>> replies = input.scope->repliesOf(uint32_t(ordinal));
        // No value means there is nothing to say about this message; an empty list is an answer,
        // that of a request without replies.
        if (!replies) return;
        if (replies->empty()) addGeneratedLine(top, noReplyText());
        for (const uint32_t reply : *replies)
            addGeneratedLine(top, replyLineText(other[reply].stamp, 1, names_[other[reply].name],
                                                responseMs(stamp, other[reply].stamp)));
        return;
    }
    const std::optional<std::optional<uint32_t>> request = input.scope->requestOf(uint32_t(ordinal));
    if (!request) return;
    // The outer optional was filled, so the message counts as a reply; the empty inner one says
    // that its request was not found.
    if (!*request) {
        addGeneratedLine(top, noRequestText());
        return;
    }
    const Message& asked = other[**request];
    addGeneratedLine(top, requestLineText(asked.stamp, 0, names_[asked.name], responseMs(asked.stamp, stamp)));
}

std::optional<std::optional<int64_t>> DumpPairing::requestOutcome(const DisplayNode& top, std::size_t inputIndex,
                                                                  int direction, uint64_t ordinal) const {
    if (direction != 0 || !transIdOf(top)) return std::nullopt;
    const Input& input = inputs_[inputIndex];
    const std::optional<std::vector<uint32_t>> replies = input.scope->repliesOf(uint32_t(ordinal));
    if (!replies) return std::nullopt;
    // An empty value inside a filled one marks the unanswered request, as opposed to the plain
    // nullopt above.
    if (replies->empty()) return std::optional<int64_t>();
    return std::optional<int64_t>(
        responseMs(input.messages[0][ordinal].stamp, input.messages[1][replies->front()].stamp));
}
