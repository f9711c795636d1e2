#pragma once

#include <string>
#include <vector>

// What one menu item starts: the program on a selection file of the chosen folders and one quick
// configuration.
struct SelectionLaunch {
    std::string program;
    std::vector<std::string> folders; // absolute paths, as bytes
    std::string configuration;

    // A folder the selection file can hold: an absolute path without a line end, which would add lines
    // of its own to the file.
    static bool IsSelectable(const std::string& folder);

    // The selection file: the UTF-8 byte-order mark, then "3|" + path + line feed for each folder (the
    // folder with all its sub-folders), paths as their bytes.
    static std::string SelectionBytes(const std::vector<std::string>& folders);

    // Writes the selection file (created exclusively, mode 0600, in a new SelectionFolder) and starts
    // "program -l /proc/self/fd/3/FILE -o CONFIGURATION -r" without waiting, handing it the folder (and its
    // lock) as its descriptor 3. On failure nothing is started, no file is left, and error holds the
    // message and its reason.
    bool Start(std::string& error) const;
};
