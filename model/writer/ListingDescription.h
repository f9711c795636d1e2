#pragma once

#include "model/ColumnCatalog.h"
#include "model/ListingOptions.h"
#include "model/writer/ListingColumn.h"
#include "model/writer/ListingRow.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// What a writer is told of a listing when it begins; it stays the same until the listing ends.
struct CAmListingDescription {
    const ListingOptions* m_pOptions = nullptr;
    int32_t m_nRunMode = 0;
    // With "Auto column widths": the first pass only measures the widths the second pass lays out by.
    bool m_bMeasuringPass = false;
    // The layout of the columns by id: title, width, whether shown, value type, SQL name. Their order
    // and alignment are the options'. With "Auto column widths" the widths are 1 in the measuring pass
    // and what it measured in the pass that writes.
    std::array<CAmListingColumn, COLUMN_COUNT> m_columns;
    QList<int32_t> m_pathLevelWidths; // one width per folder level of a split path, as measured
    int32_t m_nMaxDisplayDepth = 0;   // the deepest displayed folder level
    int32_t m_nDisplayedLevels = 0;
    QString m_strTitle;       // the title, its placeholders replaced
    QString m_strListingTime; // the listing time in the options' date and time formats
    QString m_strSummaryLine; // "Directories: 12, Files: 345, Size: 1,234 KB"
    // The words of the program line ("Generated on" ... "by") and of a preview's truncation notice, in
    // the run's language.
    QString m_strGeneratedOn;
    QString m_strBy;
    QString m_strPreviewTruncated;
    int32_t m_nScreenDpi = 96; // the screen's dots per inch, for sizes given in points
    // The file cannot carry the mark of a listing written by this program as an extended attribute: the
    // writer ends it with the mark instead (a listing in each folder only).
    bool m_bListingMarkInside = false;
    // The listed folders as a tree (Explorer mode only); owned by the run, alive until the listing ends.
    const std::vector<CAmFolderNode>* m_pFolderTree = nullptr;

    const ListingOptions& Options() const { return *m_pOptions; }
    // The column id shown at a position.
    int DisplayId(int position) const { return Options().m_columnOrder[static_cast<size_t>(position)]; }
    // A column's alignment by id: 0 left, 1 right, 2 centre.
    int Align(int id) const { return Options().m_columnAlign[static_cast<size_t>(id)]; }
};

// What a writer measured in a measuring pass: the width of each column by id and of each path level.
struct CAmColumnWidths {
    std::array<int32_t, COLUMN_COUNT> m_columns{};
    QList<int32_t> m_pathLevels;
};
