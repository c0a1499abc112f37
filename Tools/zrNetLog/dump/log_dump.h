#pragma once

#include "dump/tree_writer.h"

#include <stdexcept>
#include <string>
#include <vector>

// The headless decoder's work: saved log files decoded exactly as the window's
// loaders decode them (each file read whole into the queues of its protocol,
// then drained: its client-to-server messages first, then its server-to-client
// ones), with each top-level message written out and freed as soon as it is
// decoded. A file is therefore read once per direction, record by record, and
// memory is bounded by the largest message, not by the log.

struct DumpInput {
    std::string path;
    int protocolIndex;
};

// Ends the run: an input that cannot be read, or output that cannot be
// written. The text says which.
class DumpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks, before anything is written, that every input is a regular file that
// can be opened for reading; throws DumpFailure for the first that is not.
void checkDumpInputs(const std::vector<DumpInput>& inputs);

// Decodes the inputs in order and writes the tree to out. Throws DumpFailure
// when a file cannot be opened or read, or when out takes fewer bytes than it
// is given; what was written before stays written (and, after a read failure,
// is ended as a whole tree would be).
void dumpLogs(const std::vector<DumpInput>& inputs, QIODevice& out, TreeFormat format);
