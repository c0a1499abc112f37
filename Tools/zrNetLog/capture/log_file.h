#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

// Log files are hex dumps with one header line per record:
//   [>>> 7]
//   00 00 01 00 00 00
// written and read without line-end translation (open them in binary mode).

// Appends one entry and flushes the file, so that the entry is on disk before
// the next record is read.
void writeLogEntry(std::FILE* file, int direction, uint32_t timeStamp, std::span<const uint8_t> payload);

// Reads the next entry of a log file. On true, payload holds the entry's bytes
// (its earlier contents discarded) and timeStamp and direction are set; false
// means there is no further entry. A malformed entry writes
// "[getChunk]\nUnexpected character in input\n" to the debug channel and
// returns false.
bool getChunk(std::FILE* file, std::vector<uint8_t>& payload, uint32_t& timeStamp, int& direction);
