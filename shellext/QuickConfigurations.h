#pragma once

#include <string>
#include <vector>

// The quick configurations of one folder: its ".amc" files (not its sub-folders'), sorted by name.
struct QuickConfiguration {
    std::string path; // the file's full path, as bytes
    std::string name; // the file name up to its last "." (as bytes)
};

std::vector<QuickConfiguration> ListQuickConfigurations(const std::string& folder);
