#pragma once

#include "analysis/dump_input.h"

#include <optional>
#include <string>
#include <vector>

// The protocol a log file holds, told by its name: GateKeeper.log, Auth.log
// or Game.log, any letter case; nothing for any other name.
std::optional<int> protocolOfLogFileName(const std::string& fileName);

// The protocol of a --protocol value (gatekeeper, auth, game).
std::optional<int> protocolByOption(const std::string& name);

// The logs a directory holds, in protocol order (then by name, where letter
// case makes several of one protocol); with onlyProtocol, only that
// protocol's. Each is named as the directory was given, with a slash, which
// both platforms read. Paths are UTF-8. Empty when the directory cannot be
// listed or holds none.
std::vector<DumpInput> logsInDirectory(const std::string& directory, std::optional<int> onlyProtocol);

// Whether the path names a directory.
bool isDirectoryPath(const std::string& path);
