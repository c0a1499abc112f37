#include "crash_link.h"

#include <fmt/format.h>

std::string notifySemaphoreName(std::string_view linkName) { return fmt::format("{}-{}", linkName, "CrashNotify"); }

std::string handledSemaphoreName(std::string_view linkName) { return fmt::format("{}-{}", linkName, "CrashHandled"); }

bool isUsableLinkName(std::string_view linkName, zrLinkNameRules rules) {
    if (rules == zrLinkNameRules::Windows) return true;
    return !linkName.empty() && linkName.find('/') == std::string_view::npos;
}
