#pragma once

#include "protocol/display_nodes.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

// Requests paired with their replies. A client's request and the server's
// replies share a Trans ID: each server-to-client message with a Trans ID
// belongs to the latest client-to-server message of the same protocol and
// capture with that Trans ID at or before it (equal stamps: the client's
// message first). IDs may be reused, and one request may be answered by
// several messages (a login's player entries, then its reply).
//
// The pairing is shown as generated lines below a message's fields, in grey
// italics and brackets, as analysers show what they computed:
//   [Reply: 00012.400 <-- Auth2Cli_AcctLoginReply, 55 ms]   one per reply of a request, in order
//   [Request: 00012.345 --> Cli2Auth_AcctLoginRequest, 55 ms]   on each reply
//   [No reply]   on a request that no message answered by the end
//   [No request]   on a reply of no request
// The window and zrNetLogDump --transactions both write them with the
// functions here, from the same pairing.

// The colour of generated lines.
inline constexpr NodeColour kGeneratedColour = 0x808080;

// The Trans ID a message carries: its line "Trans ID: N" right below its top
// line; nothing for a message without one.
std::optional<uint32_t> transIdOf(const DisplayNode& top);

// The time from a request to a reply in whole milliseconds, as their time
// texts tell it. The reply comes less than one turn of the capture clock
// (2^32 units of 100 ns) after the request.
int64_t responseMs(uint32_t requestStamp, uint32_t replyStamp);

// The generated lines' texts; name is the message name as its top line shows it.
QString replyLineText(uint32_t replyStamp, int replyDirection, QStringView replyName, int64_t ms);
QString requestLineText(uint32_t requestStamp, int requestDirection, QStringView requestName, int64_t ms);
QString noReplyText();
QString noRequestText();

// Appends a generated line below the message's fields: whatever the
// message's budget, so that a message cut short still shows its pairing.
DisplayNode* addGeneratedLine(DisplayNode* top, const QString& text);

// The latest request of each Trans ID of one protocol of one capture. The
// messages are given in time order (each direction's stamps unwrapped, equal
// stamps client to server first). A request is forgotten one turn of the
// capture clock after its stamp: stamps further apart cannot be told apart,
// so a reply never pairs with an older request; memory so stays bounded by
// the requests of one turn (429.5 s).
class TransactionMatcher {
public:
    using MessageId = uint64_t;

    // A client-to-server message with a Trans ID.
    void request(MessageId id, uint32_t transId, uint64_t unwrappedStamp);
    // A server-to-client message with a Trans ID: the request it belongs to.
    std::optional<MessageId> reply(uint32_t transId, uint64_t unwrappedStamp);

private:
    struct Latest {
        MessageId id;
        uint64_t stamp;
    };
    void forgetBefore(uint64_t unwrappedStamp);

    std::unordered_map<uint32_t, Latest> latest_;
    struct Registered {
        uint64_t stamp;
        uint32_t transId;
        MessageId id;
    };
    std::deque<Registered> order_;
};

// Response times (whole milliseconds) of one kind of request, and their summary.
class ResponseTimes {
public:
    void addAnswered(int64_t ms) { ms_.push_back(ms); }
    void addUnanswered() { ++unanswered_; }

    uint64_t count() const { return ms_.size() + unanswered_; }
    uint64_t answered() const { return ms_.size(); }
    uint64_t unanswered() const { return unanswered_; }

    // Over the answered requests: the smallest and largest, the mean, the
    // median (the middle value, or the mean of the two middle ones) and the
    // 95th percentile by nearest rank (the value at rank ceil(0.95 n)).
    struct Summary {
        int64_t min = 0;
        double mean = 0;
        double median = 0;
        int64_t p95 = 0;
        int64_t max = 0;
    };
    // Nothing when no request was answered.
    std::optional<Summary> summary() const;

private:
    mutable std::vector<int64_t> ms_;
    uint64_t unanswered_ = 0;
};
