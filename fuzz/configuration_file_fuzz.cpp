// Configuration files: the input is loaded as a configuration, saved, and the saved bytes loaded into a
// fresh configuration must save to the same bytes.
#include "FuzzInput.h"
#include "app/core/Configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAmConfiguration first;
    if (!first.LoadSettings(FuzzInputFile(data, size), nullptr))
        return 0;
    const QByteArray saved = first.SettingsText(first.m_strPathName, true);

    CAmConfiguration second;
    const QString path =
        FuzzInputFile(reinterpret_cast<const uint8_t*>(saved.constData()), static_cast<size_t>(saved.size()));
    if (!second.LoadSettings(path, nullptr) || second.SettingsText(path, true) != saved)
        __builtin_trap();
    return 0;
}
