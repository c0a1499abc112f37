#pragma once

#include "analysis/time_order.h"
#include "protocol/display_nodes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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
// Takes the generated lines away again (they stay in the tree's memory until
// it is cleared).
void removeGeneratedLines(DisplayNode* top);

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

// The pairing of one protocol of one capture (or loaded log file): each
// direction's messages are offered in their order, numbered from 0 in that
// direction (the ordinal); the scope merges the two directions into time
// order as far as it can tell that order (each direction's stamps unwrapped,
// equal stamps client to server first) and pairs the messages that carry a
// Trans ID. It keeps 8 bytes for each request and each reply it pairs, and
// between the directions only the messages with a Trans ID that wait for the
// other direction to catch up. Offers and questions may come from any thread.
class PairingScope {
public:
    // With reportChanges, the scope keeps which messages' pairing changed,
    // for takeChanged().
    explicit PairingScope(bool reportChanges = false) : reportChanges_(reportChanges) {}

    // Every message of a direction, in order. The first is ordinal 0.
    void offer(int direction, uint32_t timeStamp, std::optional<uint32_t> transId);
    // The next messages of a direction at once, in order, under one lock.
    struct Offer {
        uint32_t timeStamp;
        std::optional<uint32_t> transId;
    };
    void offer(int direction, const std::vector<Offer>& offers);
    // How to tell, at any moment, whether the direction has offered every
    // message there is for now (a live capture's decoder waits for records
    // that have not come): its next message, if any, comes after everything
    // offered so far in either direction. Called with the scope's lock held,
    // from any thread. recheck() when it may have come true.
    void setCaughtUpCheck(int direction, std::function<bool()> caughtUp);
    void recheck();
    // The direction offers no more messages.
    void end(int direction);

    // The ordinals of the replies of a request (client to server), in their
    // order so far; empty for "[No reply]", once the replies' direction has
    // ended; nothing while the message is not known to be a request, or has
    // no reply yet while more may come.
    std::optional<std::vector<uint32_t>> repliesOf(uint32_t requestOrdinal) const;
    // The ordinal of the request of a reply (server to client), or nothing
    // in it for "[No request]"; nothing while the message is not known to be
    // a reply whose pairing is settled.
    std::optional<std::optional<uint32_t>> requestOf(uint32_t replyOrdinal) const;
    // The messages whose pairing changed since the last call: (direction, ordinal).
    std::vector<std::pair<int, uint32_t>> takeChanged();
    // Bytes held for the pairs.
    uint64_t heldBytes() const;

private:
    struct Pending {
        uint32_t ordinal;
        uint32_t transId;
        uint64_t stamp;
    };
    // What is kept of the messages of one direction that pair, by ordinal:
    // for a request the ordinal of its last reply (kNone while it has none),
    // for a reply the ordinal of its request if it is the first reply of it,
    // else that of the reply before it, marked by kReplyLink. In chunks of
    // ordinals, each as a list of (ordinal, value) while few of its messages
    // pair (8 bytes each), or as an array of values (4 bytes each ordinal)
    // once that is smaller: a GateKeeper log pairs every message, a Game log
    // a few.
    class OrdinalTable {
    public:
        static constexpr uint32_t kAbsent = 0xfffffffeu;
        void set(uint32_t ordinal, uint32_t value);
        uint32_t get(uint32_t ordinal) const;
        uint64_t heldBytes() const;

    private:
        static constexpr uint32_t kChunkOrdinals = 4096;
        struct Chunk {
            std::vector<std::pair<uint32_t, uint32_t>> sparse;
            std::vector<uint32_t> dense;
        };
        std::vector<Chunk> chunks_;
    };
    static constexpr uint32_t kNone = 0xffffffffu;
    static constexpr uint32_t kReplyLink = 0x80000000u;

    void offerLocked(int direction, uint32_t timeStamp, std::optional<uint32_t> transId);
    void process();
    bool mayTake(int direction, uint64_t stamp) const;
    void take(int direction);
    uint32_t requestOfReplyLocked(uint32_t replyOrdinal) const;

    void noteChanged(int direction, uint32_t ordinal);

    const bool reportChanges_;
    mutable std::mutex mutex_;
    std::array<UnwrappedClock, 2> clocks_{};
    std::array<uint32_t, 2> offered_{};          // ordinals offered so far
    std::array<uint64_t, 2> frontier_{};         // unwrapped stamp of the last message offered
    std::array<std::function<bool()>, 2> caughtUp_;
    std::array<bool, 2> ended_{};
    std::array<std::deque<Pending>, 2> pending_;
    std::array<uint32_t, 2> settledBefore_{};    // ordinals below are settled
    TransactionMatcher matcher_;
    OrdinalTable requests_;
    OrdinalTable replies_;
    std::vector<std::pair<int, uint32_t>> changed_;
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
