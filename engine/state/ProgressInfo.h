#pragma once

#include <QString>

#include <cstdint>

// The progress record of a run. The progress event carries a copy of it.
struct CProgressInfo {
    // The path shown holds at most this many characters.
    static constexpr qsizetype kMaxPath = 519;

    QString m_strPath;
    uint64_t m_nPointsDone = 0;
    uint64_t m_nPointsTotal = 0;
    uint64_t m_nBytesDone = 0;
    uint64_t m_nBytesTotal = 0;
    uint64_t m_nItemsDone = 0;
    uint64_t m_nItemsTotal = 0;

    // Stores the path, cut to its first kMaxPath characters.
    void SetPath(const QString& path) { m_strPath = path.left(kMaxPath); }
};
