#pragma once

#include <string>

// The program's state file: "key=value" lines in UTF-8, each ended by a line feed. Values are kept
// per key; lines the program does not know are kept as they are.
namespace StateFile {

// The value of key; false when the file or the key is missing or the file cannot be read.
bool ReadValue(const std::string& path, const std::string& key, std::string& value);

// Sets key to value, keeping every other line: the whole file is written to a new file beside it
// (mode 0600) and renamed over the old one, so a failure leaves the old file as it was. On failure
// error holds the step, the path and the system's reason.
bool WriteValue(const std::string& path, const std::string& key, const std::string& value,
                std::string& error);

} // namespace StateFile
