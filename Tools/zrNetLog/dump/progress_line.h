#pragma once

#include "analysis/log_dump.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// A one-line progress indicator for a run that takes a while: nothing during
// its first second, then bytes read of the total, messages decoded and the
// elapsed time, redrawn in place a few times a second on a terminal, and
// erased at the end (and before any other text goes to the same terminal).
class ProgressLine final : public DumpProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kQuietStart{1000};
    static constexpr std::chrono::milliseconds kRedrawInterval{250};

    explicit ProgressLine(std::FILE* terminal, Clock clock = std::chrono::steady_clock::now);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Cheap: whether a redraw is due now.
    bool due() override;
    // Draws the line (the caller asks due() first).
    void draw(uint64_t bytesRead, uint64_t totalBytes, uint64_t messages) override;
    // Removes the line, if drawn, so that other text starts on a clean line;
    // the next draw brings it back.
    void erase() override;

    // "123.4 of 600.0 MB read, 1234567 messages, 12 s"
    static std::string text(uint64_t bytesRead, uint64_t totalBytes, uint64_t messages,
                            std::chrono::steady_clock::duration elapsed);

private:
    std::FILE* terminal_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point nextDraw_;
    std::size_t drawnWidth_ = 0;
};
