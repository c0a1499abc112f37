#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The few file calls that differ by platform. Paths are UTF-8; failures are
// returned, never raised.

// Opens by UTF-8 path with a C mode text ("rb", "at", ...); null on failure.
std::FILE* openFileUtf8(const std::string& path, const std::string& mode);

int seekFile(std::FILE* file, int64_t offset, int origin);  // 0 on success
int64_t tellFile(std::FILE* file);                          // -1 on failure
bool truncateFile(std::FILE* file, uint64_t size);

// Exclusive lock of the first byte of the file, waiting for it; 0 or the
// platform error number.
uint32_t lockFirstByte(std::FILE* file);
uint32_t unlockFirstByte(std::FILE* file);

// After a failure of the calls below, lastPlatformError() tells why.
bool makeFileWritable(const std::string& path);
bool removeFile(const std::string& path);
// Replaces `to` in one step: a reader finds the old file or the new one.
bool renameReplacing(const std::string& from, const std::string& to);

// An open file of the platform (a descriptor or a HANDLE), for unbuffered writing.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFileHandle = -1;

// Creates the file for writing only if nothing of that name exists yet, so
// that two writers can never end up sharing one file. kNoFileHandle on failure.
FileHandle createNewFile(const std::string& path);
bool writeAll(FileHandle file, std::string_view bytes);  // false after a short write
bool closeFileHandle(FileHandle file);

// What a platform error number stands for.
bool isAlreadyExistsError(uint32_t error);
bool isNotFoundError(uint32_t error);
