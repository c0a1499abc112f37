#pragma once

#include "stream.h"

#include <cstdio>

// A stream over a buffered C file that it owns. Every operation is harmless
// without a file: it does nothing and returns 0 (IsAtEnd returns true).
class qmUNIXStream final : public qmFileSystemStream {
public:
    qmUNIXStream() = default;
    ~qmUNIXStream() override;
    qmUNIXStream(const qmUNIXStream&) = delete;
    qmUNIXStream& operator=(const qmUNIXStream&) = delete;

    // qmFileSystemStream:
    // Closes any file opened earlier. A mode text of 8 or more characters is
    // rejected (returns false) without opening anything.
    bool OpenFile(const std::string& path, const std::string& mode) override;

    // qmStream:
    bool IsAtEnd() override;
    uint32_t ReadBytes(uint32_t count, void* destination) override;
    // Returns 1 when the whole block was written, else 0; the position moves
    // by count either way.
    uint32_t WriteBytes(uint32_t count, const void* source) override;
    void SkipBytes(uint32_t delta) override;
    void RewindToStart() override;
    void SeekToEnd() override;
    void SetPos(uint32_t position) override;
    void TruncateAtPos() override;
    void FlushOut() override;
    uint32_t GetSize() override;

    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // The open file, for callers that lock it; null without a file.
    std::FILE* Handle() const { return file_; }

private:
    std::FILE* file_ = nullptr;
};
