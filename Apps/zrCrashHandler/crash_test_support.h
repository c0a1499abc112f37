#pragma once

// What the crash handler's tests share.

#include "crash_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

// The line of each "// frame: NAME" mark in a stand-in client's source.
inline std::map<std::string, int> frameMarks(const char* sourcePath) {
    std::map<std::string, int> marks;
    std::ifstream source(sourcePath);
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
        const auto at = line.find("// frame: ");
        if (at != std::string::npos) marks[line.substr(at + 10)] = number;
    }
    return marks;
}

// How often `part` stands in `text`.
inline std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Actions that must not run: each one fails the test.
inline zrCrashHandlerActions failingActions() {
    zrCrashHandlerActions actions;
    actions.runReport = [](const zrCrashLinkRecord&) -> std::vector<zrStackEntry> {
        ADD_FAILURE() << "no report expected";
        return {};
    };
    actions.showCrashDialog = [] { ADD_FAILURE() << "no dialog expected"; };
    actions.showManualStartMessage = [] { ADD_FAILURE() << "no manual-start message expected"; };
    return actions;
}
