#include "unix_stream.h"

#include "file_platform.h"

namespace {
constexpr size_t kLongestMode = 7;
}

qmUNIXStream::~qmUNIXStream() { Close(); }

void qmUNIXStream::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool qmUNIXStream::OpenFile(const std::string& path, const std::string& mode) {
    Close();
    position_ = 0;
    if (mode.size() > kLongestMode)
        return false;
    file_ = openFileUtf8(path, mode);
    return file_ != nullptr;
}

bool qmUNIXStream::IsAtEnd() {
    if (file_ == nullptr)
        return true;
    const int c = std::fgetc(file_);
    const bool atEnd = std::feof(file_) != 0;
    if (c != EOF)
        std::ungetc(c, file_);
    return atEnd;
}

uint32_t qmUNIXStream::ReadBytes(uint32_t count, void* destination) {
    if (file_ == nullptr || count == 0)
        return 0;
    const auto read = static_cast<uint32_t>(std::fread(destination, 1, count, file_));
    position_ += read;
    return read;
}

uint32_t qmUNIXStream::WriteBytes(uint32_t count, const void* source) {
    if (file_ == nullptr)
        return 0;
    position_ += count;
    return static_cast<uint32_t>(std::fwrite(source, count, 1, file_));
}

void qmUNIXStream::SkipBytes(uint32_t delta) {
    if (file_ == nullptr)
        return;
    position_ += delta;
    seekFile(file_, delta, SEEK_CUR);
}

void qmUNIXStream::RewindToStart() {
    if (file_ == nullptr)
        return;
    position_ = 0;
    seekFile(file_, 0, SEEK_SET);
}

void qmUNIXStream::SeekToEnd() {
    if (file_ == nullptr)
        return;
    seekFile(file_, 0, SEEK_END);
    position_ = static_cast<uint32_t>(tellFile(file_));
}

void qmUNIXStream::SetPos(uint32_t position) {
    if (file_ == nullptr || position == position_)
        return;
    position_ = position;
    seekFile(file_, position, SEEK_SET);
}

void qmUNIXStream::TruncateAtPos() {
    if (file_ == nullptr)
        return;
    // Buffered bytes past the new end would otherwise land after it.
    std::fflush(file_);
    truncateFile(file_, position_);
}

void qmUNIXStream::FlushOut() {
    if (file_ != nullptr)
        std::fflush(file_);
}

uint32_t qmUNIXStream::GetSize() {
    if (file_ == nullptr)
        return 0;
    const int64_t here = tellFile(file_);
    seekFile(file_, 0, SEEK_END);
    const int64_t size = tellFile(file_);
    seekFile(file_, here, SEEK_SET);
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}
