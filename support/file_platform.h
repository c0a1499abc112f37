#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

bool makeFileWritable(const std::string& path);
bool removeFile(const std::string& path);
bool renameReplacing(const std::string& from, const std::string& to);
