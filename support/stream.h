#pragma once

#include <cstdint>
#include <string>

// A byte stream that keeps its own idea of the current position.
class qmStream {
public:
    virtual ~qmStream() = default;

    virtual bool IsAtEnd() = 0;
    virtual uint32_t ReadBytes(uint32_t count, void* destination) = 0;
    // Returns what the stream counts as written (a block count for files).
    virtual uint32_t WriteBytes(uint32_t count, const void* source) = 0;
    virtual void SkipBytes(uint32_t delta) = 0;
    virtual void RewindToStart() = 0;
    virtual void SeekToEnd() = 0;
    virtual uint32_t GetPos() { return position_; }
    virtual void SetPos(uint32_t position);
    virtual void TruncateAtPos() = 0;
    virtual void FlushOut() {}
    virtual uint32_t GetSize() = 0;

protected:
    uint32_t position_ = 0;
};

// A stream that opens a file by UTF-8 path and C mode text ("rb", "wb", ...).
class qmFileSystemStream : public qmStream {
public:
    virtual bool OpenFile(const std::string& path, const std::string& mode) = 0;
};
