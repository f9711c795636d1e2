#pragma once

#include "engine/state/ProgressInfo.h"
#include "platform/FileTime.h"

#include <QString>

#include <array>
#include <cstdint>

// What a run has counted so far: the scan's totals and their summary texts, the progress of the
// property passes and of the output, the path under way and the progress record that reports it.
struct CAmRunCounters {
    // Totals of the scan.
    uint32_t m_nFilesTotal = 0;
    uint32_t m_nFoldersTotal = 0;
    uint64_t m_nBytesTotal = 0;
    int32_t m_nMaxDisplayDepth = 0; // the deepest displayed folder level the scan found
    FileTime m_ftListingTime = 0;   // UTC time at which the scan phase began
    std::array<QString, 4> m_strSummary;

    // Progress of the property passes and of the output.
    uint64_t m_nFilesDone = 0;
    uint64_t m_nBytesDone = 0;
    uint64_t m_nFoldersDone = 0;
    QString m_strCurrentPath; // the file or folder being handled
    CProgressInfo m_progress;
    uint64_t m_nLastProgressTick = 0;
};
