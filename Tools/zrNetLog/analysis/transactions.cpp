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
    const uint64_t reply = request + uint32_t(replyStamp - requestStamp);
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

void removeGeneratedLines(DisplayNode* top) {
    while (top->lastChild() != nullptr && top->lastChild()->isItalic()) top->tree().detachLastChild(top);
}

void TransactionMatcher::forgetBefore(uint64_t unwrappedStamp) {
    while (!order_.empty() && order_.front().stamp + kClockTurn <= unwrappedStamp) {
        const Registered& oldest = order_.front();
        const auto found = latest_.find(oldest.transId);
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
    return found->second.id;
}

std::optional<ResponseTimes::Summary> ResponseTimes::summary() const {
    if (ms_.empty()) return std::nullopt;
    std::sort(ms_.begin(), ms_.end());
    const std::size_t n = ms_.size();
    Summary summary;
    summary.min = ms_.front();
    summary.max = ms_.back();
    summary.mean = double(std::accumulate(ms_.begin(), ms_.end(), int64_t(0))) / double(n);
    summary.median = n % 2 == 1 ? double(ms_[n / 2]) : (double(ms_[n / 2 - 1]) + double(ms_[n / 2])) / 2;
    const auto rank = std::size_t(std::ceil(0.95 * double(n)));
    summary.p95 = ms_[std::max<std::size_t>(rank, 1) - 1];
    return summary;
}

void PairingScope::offer(int direction, uint32_t timeStamp, std::optional<uint32_t> transId) {
    std::lock_guard lock(mutex_);
    const uint32_t ordinal = offered_[direction]++;
    const uint64_t stamp = clocks_[direction].unwrap(timeStamp);
    frontier_[direction] = stamp;
    if (transId)
        pending_[direction].push_back({ordinal, *transId, stamp});
    else if (pending_[direction].empty())
        settledBefore_[direction] = ordinal + 1;
    process();
}

void PairingScope::setCaughtUpCheck(int direction, std::function<bool()> caughtUp) {
    std::lock_guard lock(mutex_);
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
    return direction == 0 ? frontier_[other] >= stamp : frontier_[other] > stamp;
}

void PairingScope::process() {
    for (;;) {
        const bool has0 = !pending_[0].empty();
        const bool has1 = !pending_[1].empty();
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

void PairingScope::take(int direction) {
    const Pending message = pending_[direction].front();
    pending_[direction].pop_front();
    settledBefore_[direction] = pending_[direction].empty() ? offered_[direction] : pending_[direction].front().ordinal;
    if (direction == 0) {
        matcher_.request(requests_.size(), message.transId, message.stamp);
        requests_.push_back({message.ordinal, kNone});
        noteChanged(0, message.ordinal);
        return;
    }
    noteChanged(1, message.ordinal);
    const std::optional<TransactionMatcher::MessageId> requestPlace = matcher_.reply(message.transId, message.stamp);
    if (!requestPlace) return;
    Request& request = requests_[std::size_t(*requestPlace)];
    const uint32_t link = request.lastReply == kNone ? uint32_t(*requestPlace) : (request.lastReply | kReplyLink);
    request.lastReply = uint32_t(replies_.size());
    replies_.push_back({message.ordinal, link});
    noteChanged(0, request.ordinal);
}

void PairingScope::noteChanged(int direction, uint32_t ordinal) {
    if (reportChanges_) changed_.emplace_back(direction, ordinal);
}

std::size_t PairingScope::requestPlaceOf(std::size_t replyPlace) const {
    uint32_t link = replies_[replyPlace].link;
    while ((link & kReplyLink) != 0) link = replies_[link & ~kReplyLink].link;
    return link;
}

std::optional<std::vector<uint32_t>> PairingScope::repliesOf(uint32_t requestOrdinal) const {
    std::lock_guard lock(mutex_);
    const auto found = std::lower_bound(requests_.begin(), requests_.end(), requestOrdinal,
                                        [](const Request& request, uint32_t ordinal) { return request.ordinal < ordinal; });
    if (found == requests_.end() || found->ordinal != requestOrdinal) return std::nullopt;
    // Unanswered only once no reply can come: the replies' direction has ended.
    if (found->lastReply == kNone && !ended_[1]) return std::nullopt;
    std::vector<uint32_t> replies;
    for (uint32_t place = found->lastReply; place != kNone;) {
        replies.push_back(replies_[place].ordinal);
        const uint32_t link = replies_[place].link;
        place = (link & kReplyLink) != 0 ? link & ~kReplyLink : kNone;
    }
    std::reverse(replies.begin(), replies.end());
    return replies;
}

std::optional<std::optional<uint32_t>> PairingScope::requestOf(uint32_t replyOrdinal) const {
    std::lock_guard lock(mutex_);
    const auto found = std::lower_bound(replies_.begin(), replies_.end(), replyOrdinal,
                                        [](const Reply& reply, uint32_t ordinal) { return reply.ordinal < ordinal; });
    if (found != replies_.end() && found->ordinal == replyOrdinal)
        return std::optional<uint32_t>(requests_[requestPlaceOf(std::size_t(found - replies_.begin()))].ordinal);
    if (replyOrdinal < settledBefore_[1]) return std::optional<uint32_t>();
    return std::nullopt;
}

std::vector<std::pair<int, uint32_t>> PairingScope::takeChanged() {
    std::lock_guard lock(mutex_);
    return std::exchange(changed_, {});
}

uint64_t PairingScope::heldBytes() const {
    std::lock_guard lock(mutex_);
    return uint64_t(requests_.size()) * sizeof(Request) + uint64_t(replies_.size()) * sizeof(Reply);
}
