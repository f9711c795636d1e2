/*
 * Lists the files of one folder whose names end in ".amc" in any ASCII case, skipping folders and
 * entries that cannot be stat'ed, and returns them sorted by name without regard to case. Each
 * entry pairs the full path (the folder plus "/" where it has none) with the name cut at its last
 * ".". An empty folder argument or one that cannot be opened gives an empty list.
 */
#include "shellext/QuickConfigurations.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

char LowerAscii(char c) {
    // Only 'A' to 'Z' are lowered (by adding 32); every other byte, non-ASCII ones included, stays
    // as it is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool HasConfigurationExtension(const std::string& name) {
    static const std::string kExtension = ".amc";
    if (name.size() < kExtension.size())
        return false;
    for (size_t i = 0; i < kExtension.size(); ++i) {
        // Compares the last four bytes, lowered, with ".amc": "Report.AMC" matches, "x.amcx" does
        // not.
        if (LowerAscii(name[name.size() - kExtension.size() + i]) != kExtension[i])
            return false;
    }
    return true;
}

// Names compare without regard to ASCII case; names that differ only in case keep byte order.
bool NameBefore(const QuickConfiguration& a, const QuickConfiguration& b) {
    const bool less =
        std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                     [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
    const bool greater =
        std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                     [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
    // Names equal but for case ("Abc" and "abc") are neither less nor greater, so their paths
    // decide by bytes and "Abc" comes first, keeping the order fixed.
    return less || (!greater && a.path < b.path);
}

} // namespace

std::vector<QuickConfiguration> ListQuickConfigurations(const std::string& folder) {
    std::vector<QuickConfiguration> list;
    if (folder.empty())
        return list;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return list;
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!HasConfigurationExtension(name))
            continue;
        if (entry->d_type != DT_REG) {
            // Links and file systems without entry types: follow them; folders are not configurations.
            struct stat st {};
            // fstatat with flag 0 follows links, so a link to a folder, or one that leads nowhere,
            // is skipped.
            if (entry->d_type == DT_DIR || fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 ||
                S_ISDIR(st.st_mode))
                continue;
        }
        // The extension guarantees a ".", so "x.amc" gives the name "x" and ".amc" an empty one.
        list.push_back({prefix + name, name.substr(0, name.rfind('.'))});
    }
    closedir(dir);
    std::sort(list.begin(), list.end(), NameBefore);
    return list;
}
