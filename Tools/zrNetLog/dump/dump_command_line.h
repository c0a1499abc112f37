#pragma once

#include "analysis/display_filter.h"
#include "analysis/log_dump.h"

#include <QString>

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
    // For UsageError: the problem, and whether the usage line should follow
    // it (not after a filter's syntax error, whose lines show where it is).
    std::string problem;
    bool showUsage = true;
    std::vector<DumpInput> inputs;
    DumpSettings settings;   // everything but the progress line
};

// Reads the arguments (without the program name), UTF-8. A directory stands for the
// GateKeeper.log, Auth.log and Game.log it holds (any letter case; only the
// one of --protocol when given), in that order; a directory holding none of
// them is a usage error. Other paths are taken as they stand; whether they
// can be read is checked later.
DumpCommandLine parseDumpCommandLine(const std::vector<std::string>& arguments);

// A filter's syntax error as the dump reports it: "--filter: column N:
// PROBLEM", then the expression and a caret under the column, each line
// indented by two blanks.
std::string filterSyntaxProblem(const QString& expression, const FilterSyntaxError& error);

// "usage: zrNetLogDump ...", one line.
const char* dumpUsageLine();
// The usage line and a line on each option.
const char* dumpHelpText();
