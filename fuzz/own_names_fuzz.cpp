// Own names: the input (up to its first line feed) as a listing's target name, and (after it, or the whole
// input) as a name found in a folder. A hidden name made for the target fits a file name and is taken for
// the target's own.
#include "platform/OwnNames.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lineFeed = input.find('\n');
    const std::string target = input.substr(0, lineFeed);
    const std::string found = lineFeed == std::string::npos ? input : input.substr(lineFeed + 1);

    IsTempFolderName(found);
    const CAmStagingName name(target);
    name.Matches(found);
    const std::string made = name.Make();
    if (made.size() > 255 || !name.Matches(made))
        __builtin_trap();
    return 0;
}
