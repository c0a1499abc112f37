#include "analysis/transactions.h"

#include "protocol/payload_readers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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
