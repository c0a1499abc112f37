#pragma once

#include "protocol/display_nodes.h"

// How a message ended, as its tree shows it.
struct MessageOutcome {
    bool invalid = false;      // its identifier was not recognised: "Invalid ... message (N)"
    bool overBudget = false;   // a red line says a limit of its budget was passed
    bool incomplete = false;   // a red line says "Message incomplete: no more data"
};
MessageOutcome outcomeOf(const DisplayNode& top);
