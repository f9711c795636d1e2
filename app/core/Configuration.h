#pragma once

#include "app/core/ProgramAddresses.h"
#include "app/core/SettingsStore.h"
#include "options/model/OptionState.h"

#include <QString>

class CAmCmdLineInfo;

// A configuration: the state of every option control, the named keys that are no controls, and the file
// it came from. Loading goes through the option state exactly as the pages' controls would take it.
class CAmConfiguration {
public:
    // Reads the file (a missing file leaves every option as it is) and applies it with the override pairs
    // of the command line; adopts the path unless it is an HTML style (".amh"). False with errorText set
    // when the file could not be read.
    bool LoadSettings(const QString& path, const CAmCmdLineInfo* overrides, QString* errorText = nullptr);
    // Applies the store to the options: every control key present, the compatibility rules of older
    // files, then the named keys.
    void ApplyStore(const CAmSettingsStore& store);

    // Writes a configuration (full) or an HTML style. The file is replaced only when the new one is
    // complete; false with errorText set when it could not be written, and then nothing else changes.
    bool SaveSettings(const QString& path, bool full, QString* errorText = nullptr);
    // The bytes SaveSettings writes.
    QByteArray SettingsText(const QString& path, bool full) const;

    CAmOptionState m_state;
    QString m_strWindow;                               // "Window": the main window's placement
    QString m_strSplitters;                            // "Splitters": the splitter positions
    QString m_strLanguage = QStringLiteral("English"); // "Language": the language in use
    int m_bOpenAfterCreation = 0;
    QString m_strPathName; // the document's configuration file
    bool m_bModified = false;
    // Portable mode (the program's ini keeps "Portable" and "UseLocalTemp") and the program folder.
    bool m_bPortable = false;
    bool m_bUseLocalTemp = false;
    QString m_strProgramFolder;
    // The program ini's addresses.
    CAmProgramAddresses m_addresses;

private:
    void LoadControl(const OptionDef& def, const CAmSettingsStore& store);
};
