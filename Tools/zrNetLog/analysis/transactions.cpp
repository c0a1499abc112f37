/*
 * Pairs client requests with server replies by Trans ID, words the result as generated display
 * lines and summarises response times. Messages enter through PairingScope::offer(), which numbers
 * them, unwraps their stamps and queues those with a Trans ID. process() then merges the two
 * queues in time order, and take() passes each message to the TransactionMatcher and records the
 * pair in two ordinal tables, which repliesOf() and requestOf() read back. One mutex guards the
 * scope: its public methods lock it, and the private helpers expect it to be held already.
 */
#include "analysis/transactions.h"

#include "protocol/payload_readers.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

constexpr uint64_t kClockTurn = uint64_t(1) << 32;
constexpr uint32_t kUnitsPerMs = 10000;

}  // namespace

std::optional<uint32_t> transIdOf(const DisplayNode& top) {
    static const QLatin1String kLabel("Trans ID: ");
    // Only direct children are looked at, so a Trans ID nested deeper does not count. A labelled
    // line whose number does not parse is passed over and the search goes on.
    for (const DisplayNode* line = top.firstChild(); line != nullptr; line = line->nextSibling()) {
        if (!line->text().startsWith(kLabel)) continue;
        bool ok = false;
        const uint32_t id = QStringView(line->text()).sliced(kLabel.size()).toUInt(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

int64_t responseMs(uint32_t requestStamp, uint32_t replyStamp) {
    const uint64_t request = requestStamp;
    // The subtraction is modulo 2^32, so a wrapped reply stamp still lands after the request:
    // 4294960000 and 50000 differ by 57296, which puts the reply at 4295017296.
    const uint64_t reply = request + uint32_t(replyStamp - requestStamp);
    // Each stamp is cut to whole milliseconds before subtracting, to agree with the displayed
    // times: 123459999 to 124000000 gives 12400 - 12345 = 55, though the stamps are only 54.0001
    // ms apart.
    return int64_t(reply / kUnitsPerMs) - int64_t(request / kUnitsPerMs);
}

QString replyLineText(uint32_t replyStamp, int replyDirection, QStringView replyName, int64_t ms) {
    return QStringLiteral("[Reply: %1 %2 %3, %4 ms]")
        .arg(timeText(replyStamp), arrowText(replyDirection), replyName.toString(), QString::number(ms));
}

QString requestLineText(uint32_t requestStamp, int requestDirection, QStringView requestName, int64_t ms) {
    return QStringLiteral("[Request: %1 %2 %3, %4 ms]")
        .arg(timeText(requestStamp), arrowText(requestDirection), requestName.toString(), QString::number(ms));
}

QString noReplyText() { return QStringLiteral("[No reply]"); }

QString noRequestText() { return QStringLiteral("[No request]"); }

DisplayNode* addGeneratedLine(DisplayNode* top, const QString& text) {
    DisplayNode* line = top->tree().appendChild(top, text);
    line->setForeground(kGeneratedColour);
    line->setItalic();
    return line;
}

// Italics are what marks a line as generated here. Removal runs from the end and stops at the
// first line that is not italic, so generated lines have to stay last.
void removeGeneratedLines(DisplayNode* top) {
    while (top->lastChild() != nullptr && top->lastChild()->isItalic()) top->tree().detachLastChild(top);
}

void TransactionMatcher::forgetBefore(uint64_t unwrappedStamp) {
    // Relies on requests arriving in time order, which keeps the oldest at the front. Adding the
    // turn on the left avoids an unsigned underflow for stamps smaller than one turn.
    while (!order_.empty() && order_.front().stamp + kClockTurn <= unwrappedStamp) {
        const Registered& oldest = order_.front();
        const auto found = latest_.find(oldest.transId);
        // The Trans ID may have been reused since; the id comparison keeps the newer request in
        // latest_ when the older one expires.
        if (found != latest_.end() && found->second.id == oldest.id) latest_.erase(found);
        order_.pop_front();
    }
}

void TransactionMatcher::request(MessageId id, uint32_t transId, uint64_t unwrappedStamp) {
    forgetBefore(unwrappedStamp);
    latest_[transId] = Latest{id, unwrappedStamp};
    order_.push_back({unwrappedStamp, transId, id});
}

std::optional<TransactionMatcher::MessageId> TransactionMatcher::reply(uint32_t transId, uint64_t unwrappedStamp) {
    forgetBefore(unwrappedStamp);
    const auto found = latest_.find(transId);
    if (found == latest_.end()) return std::nullopt;
    // The request stays registered, so further replies with the same Trans ID find it too.
    return found->second.id;
}

std::optional<ResponseTimes::Summary> ResponseTimes::summary() const {
    if (ms_.empty()) return std::nullopt;
    // Sorts ms_ in place although the method is const, so threads sharing an object must not call
    // this at the same time. Minimum, maximum, median and percentile all read the sorted order.
    std::sort(ms_.begin(), ms_.end());
    const std::size_t n = ms_.size();
    Summary summary;
    summary.min = ms_.front();
    summary.max = ms_.back();
    summary.mean = double(std::accumulate(ms_.begin(), ms_.end(), int64_t(0))) / double(n);
    summary.median = n % 2 == 1 ? double(ms_[n / 2]) : (double(ms_[n / 2 - 1]) + double(ms_[n / 2])) / 2;
    // Ranks count from 1 and indexes from 0: 21 values give ceil(19.95) = 20, hence index 19.
    const auto rank = std::size_t(std::ceil(0.95 * double(n)));
    summary.p95 = ms_[std::max<std::size_t>(rank, 1) - 1];
    return summary;
}

void PairingScope::offer(int direction, uint32_t timeStamp, std::optional<uint32_t> transId) {
    std::lock_guard lock(mutex_);
    offerLocked(direction, timeStamp, transId);
    process();
}

void PairingScope::offer(int direction, const std::vector<Offer>& offers) {
    std::lock_guard lock(mutex_);
    for (const Offer& offer : offers) offerLocked(direction, offer.timeStamp, offer.transId);
    process();
}

void PairingScope::offerLocked(int direction, uint32_t timeStamp, std::optional<uint32_t> transId) {
    // Messages without a Trans ID use up an ordinal too, so ordinals match the position in the
    // direction's whole message sequence.
    const uint32_t ordinal = offered_[direction]++;
    const uint64_t stamp = clocks_[direction].unwrap(timeStamp);
    frontier_[direction] = stamp;
    // A message without a Trans ID is settled at once if nothing waits before it; otherwise take()
    // settles it when the queue moves past it.
    if (transId)
        pending_[direction].push_back({ordinal, *transId, stamp});
    else if (pending_[direction].empty())
        settledBefore_[direction] = ordinal + 1;
}

void PairingScope::setCaughtUpCheck(int direction, std::function<bool()> caughtUp) {
    std::lock_guard lock(mutex_);
    // The check later runs under mutex_, which is not recursive, so it must not call back into
    // this scope. Setting it pairs nothing by itself.
    caughtUp_[direction] = std::move(caughtUp);
}

void PairingScope::recheck() {
    std::lock_guard lock(mutex_);
    process();
}

void PairingScope::end(int direction) {
    std::lock_guard lock(mutex_);
    ended_[direction] = true;
    process();
}

// Whether the other direction can still offer a message that comes before
// this one: not once it has ended or caught up, nor once it has offered a
// message later than this one (client to server first at equal stamps).
bool PairingScope::mayTake(int direction, uint64_t stamp) const {
    const int other = 1 - direction;
    if (ended_[other] || (caughtUp_[other] && caughtUp_[other]())) return true;
    // At equal stamps the client goes first, so a request at 300 may go once the server has
    // reached 300, while a reply at 300 waits until the client has passed 300.
    return direction == 0 ? frontier_[other] >= stamp : frontier_[other] > stamp;
}

void PairingScope::process() {
    for (;;) {
        const bool has0 = !pending_[0].empty();
        const bool has1 = !pending_[1].empty();
        // With both queues filled, the earlier front is next overall, since each queue is in
        // order. With one filled, mayTake() decides whether the other direction could still come
        // first.
        if (has0 && has1) {
            take(pending_[0].front().stamp <= pending_[1].front().stamp ? 0 : 1);
        } else if (has0 && mayTake(0, pending_[0].front().stamp)) {
            take(0);
        } else if (has1 && mayTake(1, pending_[1].front().stamp)) {
            take(1);
        } else {
            break;
        }
    }
    // A direction with nothing pending is settled up to what it offered.
    for (int direction = 0; direction < 2; ++direction)
        if (pending_[direction].empty()) settledBefore_[direction] = offered_[direction];
}

void PairingScope::OrdinalTable::set(uint32_t ordinal, uint32_t value) {
    const std::size_t index = ordinal / kChunkOrdinals;
    if (index >= chunks_.size()) {
        // Ordinals come in order: the chunks before this one only change
        // values from here on, and their lists need no room to grow. Where
        // most messages pair, the next chunk is an array from the start.
        if (!chunks_.empty()) chunks_.back().sparse.shrink_to_fit();
        // Must be worked out before resize(), after which back() is the new chunk.
        const bool dense = index == chunks_.size() && !chunks_.empty() && !chunks_.back().dense.empty();
        chunks_.resize(index + 1);
        if (dense) chunks_.back().dense.assign(kChunkOrdinals, kAbsent);
    }
    Chunk& chunk = chunks_[index];
    if (!chunk.dense.empty()) {
        chunk.dense[ordinal % kChunkOrdinals] = value;
        return;
    }
    // The list is kept sorted by ordinal for this binary search. An existing entry is overwritten,
    // as happens when a request gets another reply.
    auto found = std::lower_bound(chunk.sparse.begin(), chunk.sparse.end(), ordinal,
                                  [](const std::pair<uint32_t, uint32_t>& entry, uint32_t o) { return entry.first < o; });
    if (found != chunk.sparse.end() && found->first == ordinal) {
        found->second = value;
        return;
    }
    chunk.sparse.insert(found, {ordinal, value});
    // An array is as small once half the chunk's ordinals pair.
    if (chunk.sparse.size() * 2 < kChunkOrdinals) return;
    // Reached at 2048 entries, where the list's 2048 * 8 bytes equal the array's 4096 * 4.
    chunk.dense.assign(kChunkOrdinals, kAbsent);
    for (const auto& [o, v] : chunk.sparse) chunk.dense[o % kChunkOrdinals] = v;
    // Swapping with an empty vector gives the memory back, which clear() would not; heldBytes()
    // counts capacity.
    std::vector<std::pair<uint32_t, uint32_t>>().swap(chunk.sparse);
}

uint32_t PairingScope::OrdinalTable::get(uint32_t ordinal) const {
    const std::size_t index = ordinal / kChunkOrdinals;
    if (index >= chunks_.size()) return kAbsent;
    const Chunk& chunk = chunks_[index];
    if (!chunk.dense.empty()) return chunk.dense[ordinal % kChunkOrdinals];
    const auto found = std::lower_bound(chunk.sparse.begin(), chunk.sparse.end(), ordinal,
                                        [](const std::pair<uint32_t, uint32_t>& entry, uint32_t o) { return entry.first < o; });
    return found != chunk.sparse.end() && found->first == ordinal ? found->second : kAbsent;
}

uint64_t PairingScope::OrdinalTable::heldBytes() const {
    uint64_t bytes = 0;
    for (const Chunk& chunk : chunks_)
        bytes += chunk.sparse.capacity() * sizeof(chunk.sparse[0]) + chunk.dense.capacity() * sizeof(uint32_t);
    return bytes;
}

void PairingScope::take(int direction) {
    const Pending message = pending_[direction].front();
    pending_[direction].pop_front();
    // Everything before the next waiting message is settled, including messages without a Trans ID
    // in between.
    settledBefore_[direction] = pending_[direction].empty() ? offered_[direction] : pending_[direction].front().ordinal;
    if (direction == 0) {
        matcher_.request(message.ordinal, message.transId, message.stamp);
        // kNone marks a known request without a reply, as distinct from kAbsent for an ordinal
        // never recorded.
        requests_.set(message.ordinal, kNone);
        noteChanged(0, message.ordinal);
        return;
    }
    noteChanged(1, message.ordinal);
    const std::optional<TransactionMatcher::MessageId> request = matcher_.reply(message.transId, message.stamp);
    // A reply without a request gets no table entry; requestOf() recognises it by settledBefore_.
    if (!request) return;
    const auto requestOrdinal = uint32_t(*request);
    const uint32_t lastReply = requests_.get(requestOrdinal);
    // Replies form a chain from last to first. If request 0 gets replies 1 and 2, reply 1 stores
    // 0, reply 2 stores 1 with kReplyLink, and the request ends up holding 2. The flag takes the
    // top bit, so linked ordinals must stay below 2^31.
    replies_.set(message.ordinal, lastReply == kNone ? requestOrdinal : (lastReply | kReplyLink));
    requests_.set(requestOrdinal, message.ordinal);
    noteChanged(0, requestOrdinal);
}

void PairingScope::noteChanged(int direction, uint32_t ordinal) {
    if (reportChanges_) changed_.emplace_back(direction, ordinal);
}

uint32_t PairingScope::requestOfReplyLocked(uint32_t replyOrdinal) const {
    // The reply must be paired: kAbsent also has the kReplyLink bit set, so the loop would not end
    // on it. requestOf() checks this first.
    uint32_t link = replies_.get(replyOrdinal);
    while ((link & kReplyLink) != 0) link = replies_.get(link & ~kReplyLink);
    return link;
}

std::optional<std::vector<uint32_t>> PairingScope::repliesOf(uint32_t requestOrdinal) const {
    std::lock_guard lock(mutex_);
    const uint32_t lastReply = requests_.get(requestOrdinal);
    if (lastReply == OrdinalTable::kAbsent) return std::nullopt;
    // Unanswered only once no reply can come: the replies' direction has ended.
    if (lastReply == kNone && !ended_[1]) return std::nullopt;
    std::vector<uint32_t> replies;
    for (uint32_t reply = lastReply; reply != kNone;) {
        replies.push_back(reply);
        const uint32_t link = replies_.get(reply);
        reply = (link & kReplyLink) != 0 ? link & ~kReplyLink : kNone;
    }
    // The chain was walked from the last reply back, so it is reversed into the order of arrival.
    std::reverse(replies.begin(), replies.end());
    return replies;
}

std::optional<std::optional<uint32_t>> PairingScope::requestOf(uint32_t replyOrdinal) const {
    std::lock_guard lock(mutex_);
    if (replies_.get(replyOrdinal) != OrdinalTable::kAbsent)
        return std::optional<uint32_t>(requestOfReplyLocked(replyOrdinal));
    // Settled without an entry means no request was found; an unsettled message gets the outer
    // empty value instead.
    if (replyOrdinal < settledBefore_[1]) return std::optional<uint32_t>();
    return std::nullopt;
}

std::vector<std::pair<int, uint32_t>> PairingScope::takeChanged() {
    std::lock_guard lock(mutex_);
    // Reads and empties the list under one lock, so no change is lost or handed out twice. A
    // message may appear more than once.
    return std::exchange(changed_, {});
}

uint64_t PairingScope::heldBytes() const {
    std::lock_guard lock(mutex_);
    return requests_.heldBytes() + replies_.heldBytes();
}
