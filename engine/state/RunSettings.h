#pragma once

#include "engine/state/SelectionMap.h"
#include "model/ExtensionClass.h"
#include "model/ListingOptions.h"
#include "model/RunMode.h"

#include <QString>

#include <cstdint>

// What a run is asked to do, fixed before it starts and read-only while it runs: the listing
// options, the texts and tables derived from them, the selection to scan, the run mode and the
// output path.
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
};
