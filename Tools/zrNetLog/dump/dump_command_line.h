#pragma once

#include "analysis/log_dump.h"

#include <string>
#include <vector>

// What zrNetLogDump's command line asks for.
struct DumpCommandLine {
    enum class Action {
        Dump,
        Help,         // the usage with every option, on standard output
        Version,      // the product string
        UsageError,   // problem says what is wrong
    };
    Action action = Action::Dump;
    std::string problem;
    std::vector<DumpInput> inputs;
    DumpSettings settings;   // everything but the progress line
};

// Reads the arguments (without the program name). A directory stands for the
// GateKeeper.log, Auth.log and Game.log it holds (any letter case; only the
// one of --protocol when given), in that order; a directory holding none of
// them is a usage error. Other paths are taken as they stand; whether they
// can be read is checked later.
DumpCommandLine parseDumpCommandLine(const std::vector<std::string>& arguments);

// "usage: zrNetLogDump ...", one line.
const char* dumpUsageLine();
// The usage line and a line on each option.
const char* dumpHelpText();
