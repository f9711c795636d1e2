#pragma once

#include "engine/state/SelectionMap.h"
#include "model/ExtensionClass.h"
#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "platform/StagedFile.h"

#include <QString>

#include <cstdint>

// What a run is asked to do, fixed before it starts and read-only while it runs: the listing
// options, the texts and tables derived from them, the selection to scan, the run mode and the
// output file.
struct CAmRunSettings {
    CAmRunSettings();

    // Class of a file name or path by its extension.
    EXTENSION_CLASS GetExtensionClass(const QString& name) const;

    ListingOptions m_options;
    QString m_strFolderTypeName;  // type name shown for folders
    QString m_strFileTypeName;    // type name of a file whose extension has none
    QString m_strFileTypePattern; // "%s File": type name of an unknown extension
    ExtensionTable m_extensionTable;
    SelectionMap m_selection;
    int32_t m_nRunMode = RUN_PREVIEW;
    QString m_strOutputPath;
    // The output file opened already (the staged file of a command-line save), lent for the run: written
    // through, never closed by the run, and never reopened by m_strOutputPath, which then only names it.
    // -1 when the output is opened by its path.
    int m_nOutputFd = -1;
    // What the listings in each folder try of their file systems (tests hand in less).
    StagingAbilities m_staging;
};
