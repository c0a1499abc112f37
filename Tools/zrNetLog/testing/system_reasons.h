#pragma once

#include <string>

// The system's own reasons for the failures the tests cause, in UTF-8, as
// the viewer shows them: strerror's texts, or on Windows the system's
// messages without the full stop and line end they end with.

// A file that does not exist was opened (ENOENT, ERROR_FILE_NOT_FOUND).
std::string missingFileReason();
// The other end of a pipe went away (EPIPE, ERROR_BROKEN_PIPE).
std::string brokenPipeReason();
