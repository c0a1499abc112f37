#include "analysis/log_inputs.h"

#include "analysis/protocol_names.h"
#include "analysis/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

std::optional<int> protocolOfLogFileName(const std::string& fileName) {
    std::string name = fileName;
    // The three names are ASCII: lowering only ASCII letters leaves any other
    // name different from them, whatever its encoding.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (int index = 0; index < int(std::size(kDumpProtocolNames)); ++index)
        if (name == kDumpProtocolNames[index].logFile) return index;
    return std::nullopt;
}

std::optional<int> protocolByOption(const std::string& name) {
    for (int index = 0; index < int(std::size(kDumpProtocolNames)); ++index)
        if (name == kDumpProtocolNames[index].option) return index;
    return std::nullopt;
}

std::vector<DumpInput> logsInDirectory(const std::string& directory, std::optional<int> onlyProtocol) {
    std::vector<DumpInput> logs;
    std::error_code error;
    const bool endsWithSeparator = !directory.empty() && (directory.back() == '/' || directory.back() == '\\');
    for (const auto& entry : std::filesystem::directory_iterator(utf8Path(directory), error)) {
        const std::u8string utf8Name = entry.path().filename().u8string();
        const std::string name(utf8Name.begin(), utf8Name.end());
        const std::optional<int> protocol = protocolOfLogFileName(name);
        if (protocol && (!onlyProtocol || protocol == onlyProtocol))
            logs.push_back({directory + (endsWithSeparator ? "" : "/") + name, *protocol});
    }
    std::sort(logs.begin(), logs.end(), [](const DumpInput& a, const DumpInput& b) {
        return a.protocolIndex != b.protocolIndex ? a.protocolIndex < b.protocolIndex : a.path < b.path;
    });
    return logs;
}

bool isDirectoryPath(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(utf8Path(path), error);
}
