#pragma once

#include "analysis/dump_input.h"
#include "analysis/message_filter.h"
#include "analysis/time_order.h"
#include "analysis/tree_writer.h"

#include <cstdint>
#include <vector>

// What a run shows of how far it has come (the dump's progress line on a
// terminal).
class DumpProgress {
public:
    virtual ~DumpProgress() = default;
    // Cheap: whether a redraw is due now.
    virtual bool due() = 0;
    virtual void draw(uint64_t bytesRead, uint64_t totalBytes, uint64_t messages) = 0;
    // Takes the progress away, so that other text starts on a clean line.
    virtual void erase() = 0;
};

// The headless decoder's work: saved log files decoded exactly as the window's
// loaders decode them (each file read whole into the queues of its protocol,
// then drained: its client-to-server messages first, then its server-to-client
// ones), with each top-level message written out and freed as soon as it is
// decoded. A file is therefore read once per direction, record by record, and
// memory is bounded by the largest message, not by the log.

struct DumpSettings {
    TreeFormat format = TreeFormat::Text;
    // The messages of all inputs merged by their time stamps (see dumpLogs).
    bool timeOrder = false;
    // Which messages are written (or counted).
    MessageFilter filter;
    // Statistics instead of the tree, as a table or (TreeFormat::Json) as JSON.
    bool stats = false;
    // Requests paired with their replies: each message with a Trans ID gets
    // its generated lines ("[Reply: ...]", "[Request: ...]", "[No reply]",
    // "[No request]"). Without it, messages are written without them; the
    // pairing is still found where the filter or the statistics need it.
    bool transactions = false;
    // Drawn while the run goes on; nullptr for none.
    DumpProgress* progress = nullptr;
};

// Checks, before anything is written, that every input is a regular file that
// can be opened for reading; throws DumpFailure for the first that is not.
void checkDumpInputs(const std::vector<DumpInput>& inputs);

// Decodes the inputs and writes the tree (or the statistics) to out. Throws
// DumpFailure when a file cannot be opened or read, or when out takes fewer
// bytes than it is given; what was written before stays written (and, after a
// read failure, is ended as a whole tree would be). A file that stops at a
// malformed entry is decoded up to it, the other files to their ends; then,
// with everything written, MalformedInputs (a DumpFailure) says where each
// such file stopped and why, one "FILE:LINE: PROBLEM" line each. Inputs of a protocol, and
// directions, for which the filter can pass no message are not read.
//
// By default the inputs are decoded in order, each file's client-to-server
// messages before its server-to-client ones. With timeOrder, each direction of
// each file is a stream of its own, decoded as by default but one message
// ahead only, and the streams' messages are merged by time stamp; equal
// stamps keep the default order. A stream's stamps are unwrapped: the capture
// clock wraps every 429.4967296 s, so a stamp lower than the one before it in
// the same stream is taken as the clock having gone round once more. Every
// stream starts in the clock's first round.
void dumpLogs(const std::vector<DumpInput>& inputs, QIODevice& out, const DumpSettings& settings);
void dumpLogs(const std::vector<DumpInput>& inputs, QIODevice& out, TreeFormat format);
