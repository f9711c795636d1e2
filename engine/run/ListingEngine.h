#pragma once

#include "engine/rows/ListingWriter.h"
#include "engine/run/ProblemLog.h"
#include "engine/run/ProgressInfo.h"
#include "engine/scan/SelectionMap.h"
#include "model/ColumnCatalog.h"
#include "model/ColumnCell.h"
#include "model/ExtensionClass.h"
#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "platform/Event.h"
#include "platform/FileTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CAmListingDb;
class CAmListingNotifier;
class CAmListingWriter;
class QObject;

// The one object that holds everything a listing run needs: the options, the state of the run under
// way, the column cells that carry rows to the writer, the progress record, the listing database
// and the selection to scan. The document owns one for its whole life.
class CAmListingEngine {
public:
    CAmListingEngine();
    ~CAmListingEngine();
    CAmListingEngine(const CAmListingEngine&) = delete;
    CAmListingEngine& operator=(const CAmListingEngine&) = delete;

    // Class of a file name or path by its extension.
    EXTENSION_CLASS GetExtensionClass(const QString& name) const;

    // True when the stop event exists and is set; the zero-time-out poll of every long loop.
    bool IsStopRequested() const { return m_hStopEvent && m_hStopEvent->IsSet(); }

    // Run resources, created by the document and handed over before the worker starts.
    CAmEvent* m_hStartEvent = nullptr;  // auto-reset, initially clear
    CAmEvent* m_hIdleEvent = nullptr;   // manual-reset, initially set
    CAmEvent* m_hStopEvent = nullptr;   // manual-reset, initially clear
    CAmEvent* m_hExitedEvent = nullptr; // auto-reset, initially clear
    QObject* m_pNotifyWindow = nullptr; // receives the listing-done event
    // The channel of the worker that runs on this engine: every message of a run goes through it
    // (never straight to m_pNotifyWindow), so that an abandoned worker posts nothing.
    std::shared_ptr<CAmListingNotifier> m_pNotifier;

    std::shared_ptr<CAmListingDb> m_pDb;   // the private listing database; lives as long as the engine
    CAmListingWriter* m_pOutput = nullptr; // the writer of the output pass under way
    // Makes the writers of per-folder listing files; set with the output pass's writer.
    ListingWriterFactory m_makeWriter;

    uint64_t m_nLastProgressTick = 0;
    QString m_strFolderTypeName;  // type name shown for folders
    QString m_strFileTypeName;    // type name of a file whose extension has none
    QString m_strFileTypePattern; // "%s File": type name of an unknown extension
    ExtensionTable m_extensionTable;

    // Counters of the scan.
    uint32_t m_nFilesTotal = 0;
    uint32_t m_nFoldersTotal = 0;
    uint64_t m_nBytesTotal = 0;
    FileTime m_ftListingTime = 0; // UTC time at which the scan phase began
    std::array<QString, 4> m_strSummary;

    // Progress of the property passes.
    CProgressInfo m_progress;
    uint64_t m_nFilesDone = 0;
    uint64_t m_nBytesDone = 0;
    QString m_strCurrentPath; // the file or folder being handled
    uint64_t m_nFoldersDone = 0;

    std::array<CColumnCell, COLUMN_COUNT> m_cells; // by position
    // The listed folders as a tree, read before the rows when the listing shows it (Explorer mode).
    std::vector<CAmFolderNode> m_folderTree;
    bool m_bCurrentRowIsSubdir = false;
    int32_t m_nRunMode = RUN_PREVIEW;
    int32_t m_bMeasuringPass = 0;
    int32_t m_nMaxDisplayDepth = 0;
    int32_t m_nDisplayedLevels = 0;
    int32_t m_nGroupLevel = 0;
    QList<int32_t> m_pathLevelWidths;
    QString m_strOutputPath;
    QStringList m_outputProblems; // why listing files were not written, or not in full, this run
    CAmProblemLog m_problems;     // what could not be read or done this run, with its reason
    SelectionMap m_selection;

    ListingOptions m_options;
};
