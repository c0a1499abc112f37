#pragma once

#include <string>
#include <vector>

// The names of the regular files in a directory, sorted; none when it cannot
// be read.
std::vector<std::string> fileNamesIn(const std::string& directory);
