/*
 * Takes each entry's type from readdir itself, so symbolic links are left out, and sorts at the
 * end because readdir promises no order.
 */
#include "directory_listing.h"

#include <dirent.h>

#include <algorithm>

std::vector<std::string> fileNamesIn(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing))
        if (entry->d_type == DT_REG) names.emplace_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}
