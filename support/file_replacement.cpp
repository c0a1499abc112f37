#include "file_replacement.h"

#include "exceptions.h"
#include "paths.h"
#include "result_code.h"

#include <fmt/format.h>

#include <array>
#include <random>

namespace {
// A name taken by another writer is tried again with other random digits; this
// many collisions in a row mean something else is wrong.
constexpr int kTemporaryNameTries = 64;

// The system's text for an error number, without the line end Windows gives it.
std::string systemReason(uint32_t error) {
    std::string text = fmt::format("{}", resultCodeFromError(error));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

[[noreturn]] void throwLastError(std::string_view what, uint32_t error) {
    throw zrSystemError(fmt::format("{}: {}", what, systemReason(error)));
}

// "vs_X.h" becomes "vs_X.h.<16 hex digits>.tmp": beside the file, recognisably
// its own, and different for every writer (two builds running at once).
std::string temporaryPathFor(const std::string& path) {
    std::random_device random;
    const uint64_t digits = (static_cast<uint64_t>(random()) << 32) ^ random();
    return fmt::format("{}.{:016x}.tmp", path, digits);
}
}  // namespace

zrFileReplacement::zrFileReplacement(std::string path) : path_(std::move(path)) {
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporaryPath_ = temporaryPathFor(path_);
        file_ = createNewFile(temporaryPath_);
        if (file_ != kNoFileHandle)
            return;
        const uint32_t error = lastPlatformError();
        if (!isAlreadyExistsError(error))
            throwLastError(fmt::format("Error creating file {}", temporaryPath_), error);
    }
    throw zrSystemError(fmt::format("Error creating a temporary file beside {}: every name tried was taken", path_));
}

zrFileReplacement::~zrFileReplacement() {
    if (!committed_)
        discard();
}

void zrFileReplacement::discard() noexcept {
    if (file_ != kNoFileHandle) {
        closeFileHandle(file_);
        file_ = kNoFileHandle;
    }
    if (!temporaryPath_.empty()) {
        removeFile(temporaryPath_);
        temporaryPath_.clear();
    }
}

// After a failure or a commit the replacement is spent.
void zrFileReplacement::throwIfClosed() const {
    if (file_ == kNoFileHandle)
        throw zrSystemError(fmt::format("Error writing file {}: its replacement was already committed or abandoned", path_));
}

void zrFileReplacement::Write(std::string_view bytes) {
    throwIfClosed();
    if (writeAll(file_, bytes))
        return;
    const uint32_t error = lastPlatformError();
    const std::string temporaryPath = temporaryPath_;
    discard();
    throwLastError(fmt::format("Error writing file {}", temporaryPath), error);
}

void zrFileReplacement::Commit() {
    throwIfClosed();
    const bool closed = closeFileHandle(file_);
    file_ = kNoFileHandle;
    if (closed && renameReplacing(temporaryPath_, path_)) {
        committed_ = true;
        return;
    }
    const uint32_t error = lastPlatformError();
    const std::string temporaryPath = temporaryPath_;
    discard();
    if (!closed)
        throwLastError(fmt::format("Error writing file {}", temporaryPath), error);
    throwLastError(fmt::format("Error replacing file {} with {}", path_, temporaryPath), error);
}

bool fileHoldsExactly(const std::string& path, std::string_view bytes) {
    std::FILE* file = openFileUtf8(path, "rb");
    if (file == nullptr)
        return false;
    std::array<char, 16384> buffer;
    bool same = true;
    while (same) {
        const size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
        if (read == 0) {
            same = bytes.empty() && std::ferror(file) == 0;
            break;
        }
        same = read <= bytes.size() && bytes.substr(0, read) == std::string_view(buffer.data(), read);
        bytes.remove_prefix(same ? read : 0);
    }
    std::fclose(file);
    return same;
}

void removeFileIfPresent(const std::string& path) {
    if (removeFile(path)) {
        // Wine reports success for a file it only marked for deletion on close,
        // and then cannot unlink; a file still there is no success.
        if (fileInfo(path).flags & kFileExists)
            throw zrSystemError(fmt::format("Error removing file {}: it is still there", path));
        return;
    }
    const uint32_t error = lastPlatformError();
    if (!isNotFoundError(error))
        throwLastError(fmt::format("Error removing file {}", path), error);
}
