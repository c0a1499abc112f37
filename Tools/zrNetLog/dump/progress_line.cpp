#include "dump/progress_line.h"

ProgressLine::ProgressLine(std::FILE* terminal, Clock clock)
    : terminal_(terminal), clock_(std::move(clock)), start_(clock_()), nextDraw_(start_ + kQuietStart) {}

bool ProgressLine::due() { return clock_() >= nextDraw_; }

std::string ProgressLine::text(uint64_t bytesRead, uint64_t totalBytes, uint64_t messages,
                               std::chrono::steady_clock::duration elapsed) {
    char line[160];
    std::snprintf(line, sizeof line, "%.1f of %.1f MB read, %llu messages, %lld s", double(bytesRead) / 1e6,
                  double(totalBytes) / 1e6, static_cast<unsigned long long>(messages),
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()));
    return line;
}

void ProgressLine::draw(uint64_t bytesRead, uint64_t totalBytes, uint64_t messages) {
    const auto now = clock_();
    nextDraw_ = now + kRedrawInterval;
    const std::string line = text(bytesRead, totalBytes, messages, now - start_);
    // Blanks cover what a longer line before left.
    const std::size_t width = line.size();
    std::fprintf(terminal_, "\r%s%*s", line.c_str(), int(drawnWidth_ > width ? drawnWidth_ - width : 0), "");
    std::fflush(terminal_);
    drawnWidth_ = width;
}

void ProgressLine::erase() {
    if (drawnWidth_ == 0) return;
    std::fprintf(terminal_, "\r%*s\r", int(drawnWidth_), "");
    std::fflush(terminal_);
    drawnWidth_ = 0;
}
