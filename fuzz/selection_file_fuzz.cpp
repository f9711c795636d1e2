// Selection files: lines of state and path, decoded, checked against the file system (only looked up,
// never opened) and normalised.
#include "FuzzInput.h"
#include "options/model/SelectionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SelectionMap map;
    QStringList skipped, reasons, problems;
    if (SelectionFile::Load(FuzzInputFile(data, size), map, &skipped, &reasons, &problems) !=
        SelectionFile::LoadResult::Loaded)
        return 0;
    if (skipped.size() != reasons.size())
        __builtin_trap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.value() != kSelectionWithSubfolders && it.value() != kSelectionFolderOnly)
            __builtin_trap();
    return 0;
}
