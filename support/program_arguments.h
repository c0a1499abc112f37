#pragma once

#include <string>
#include <vector>

// The program's arguments as UTF-8, the program path first. On Windows they
// come from the wide command line, so names outside the code page survive.
std::vector<std::string> programArguments(int argc, char** argv);
