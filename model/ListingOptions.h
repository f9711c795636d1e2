#pragma once

#include "model/ColumnCatalog.h"
#include "platform/FileTime.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

// A colour as configurations store it: 0x00BBGGRR.
using ColorRef = uint32_t;

// A font as the HTML element styles keep it.
struct FontSpec {
    QString m_strFaceName;
    int32_t m_nHeight = 0; // logical height; negative for a character height
    int32_t m_nWeight = 0; // 400 normal, 700 bold
    bool m_bItalic = false;
    bool m_bUnderline = false;
    bool m_bStrikeOut = false;
    bool operator==(const FontSpec&) const = default;
};

// The five styled elements of an HTML listing, in configuration order.
enum HtmlElement : int {
    HTML_ODD_ROW = 0,
    HTML_EVEN_ROW,
    HTML_HEADER,
    HTML_DIRECTORY,
    HTML_COLUMN_NAMES,
    HTML_ELEMENT_COUNT
};

// Configurations list the odd row's text colour first and, for the other elements, the background first.
struct HtmlElementStyle {
    FontSpec m_font;
    int32_t m_nFontSize = 0;
    ColorRef m_clrBackground = 0;
    ColorRef m_clrText = 0;
    bool operator==(const HtmlElementStyle&) const = default;
};

// Three-state attribute filter values.
enum TriState : int32_t { TRI_CLEAR = 0, TRI_SET = 1, TRI_IGNORED = 2 };

// Output types.
enum OutputType : int32_t {
    OUTPUT_TEXT = 0,
    OUTPUT_HTML = 1,
    OUTPUT_CSV = 2,
    OUTPUT_DATABASE = 3,
    OUTPUT_XLSX = 4
};

// The file filters and the directory filters share this shape; the count filters and the two
// "total" flags are used by the directory filters only.
struct FilterOptions {
    QString m_strInclude;    // ";"-separated masks a name must match
    QString m_strExclude;    // ";"-separated masks that exclude a name
    int32_t m_nDateKind = 0; // 0 creation, 1 last write, 2 last access
    int32_t m_bAfter = 0;
    FileTime m_ftAfter = 0;
    int32_t m_bBefore = 0;
    FileTime m_ftBefore = 0;
    int32_t m_bOlderThan = 0;
    int32_t m_nOlderThan = 0;
    int32_t m_bNewerThan = 0;
    int32_t m_nNewerThan = 0;
    int32_t m_nAgeUnit = 0; // 0 seconds .. 7 years
    int32_t m_nArchive = 0; // TriState each
    int32_t m_nHidden = 0;
    int32_t m_nReadOnly = 0;
    int32_t m_nCompressed = 0;
    int32_t m_nSystem = 0;
    int32_t m_bSizeMore = 0;
    int32_t m_nSizeMore = 0;
    int32_t m_bSizeLess = 0;
    int32_t m_nSizeLess = 0;
    int32_t m_nSizeUnit = 0; // 0 bytes, 1 KB, 2 MB, 3 GB
    int32_t m_bCountMore = 0;
    int32_t m_nCountMore = 0;
    int32_t m_bCountLess = 0;
    int32_t m_nCountLess = 0;
    int32_t m_bTotalCount = 0; // the count filter tests the whole subtree
    int32_t m_bTotalSize = 0;  // the size filter tests the whole subtree
    bool operator==(const FilterOptions&) const = default;
};

// The column order of a listing that no column order set: catalog order.
constexpr std::array<int32_t, COLUMN_COUNT> CatalogColumnOrder() {
    std::array<int32_t, COLUMN_COUNT> order{};
    for (int32_t i = 0; i < COLUMN_COUNT; ++i)
        order[static_cast<size_t>(i)] = i;
    return order;
}

// Every listing option. The option pages write it before each run; a run reads a copy.
// A check box gives 1 or 0 (0 also when it was disabled), a drop-down its index, a spin box its number.
struct ListingOptions {
    // Columns: enable flag and width by catalog id. Column 2 (Name) is always enabled; its width
    // also serves columns 4 and 56. Columns 4, 56, 76-79 are enabled by display and output options.
    std::array<int32_t, COLUMN_COUNT> m_columnOn{};
    std::array<int32_t, COLUMN_COUNT> m_columnWidth{};
    // The column order page: the column id shown at each position, and the alignment by catalog id
    // (0 left, 1 right, 2 centre).
    std::array<int32_t, COLUMN_COUNT> m_columnOrder = CatalogColumnOrder();
    std::array<int32_t, COLUMN_COUNT> m_columnAlign{};
    // Music columns that are stored but never listed: composer, original artist, copyright, URL,
    // encoded by.
    std::array<int32_t, 5> m_storedMusicOn{};
    std::array<int32_t, 5> m_storedMusicWidth{};

    // Display
    int32_t m_bDirectoryRows = 0;           // 1402
    int32_t m_bFileRows = 0;                // 1407
    int32_t m_bSubdirectories = 0;          // 1396
    int32_t m_bSubdirsFirst = 0;            // 1427
    int32_t m_bHideEmptyDirs = 0;           // 1522
    int32_t m_bHideEmptyParentDirs = 0;     // 1687
    int32_t m_bSurroundSubdirs = 0;         // 1412
    int32_t m_bVolumeLabelForDrives = 0;    // 1528, enables column 56
    int32_t m_bFileCountInDirRow = 0;       // 1403, enables column 4
    int32_t m_bShowTimeInDates = 0;         // 1441
    int32_t m_bEndDirsWithSeparator = 0;    // 1571
    int32_t m_bDrawDirsTree = 0;            // 1524
    int32_t m_nPathDisplay = 0;             // 1238: 0 full .. 6 distinct top-checked is root
    int32_t m_bDisplayVbr = 0;              // 1710, enables column 76
    int32_t m_bLeadingZeros = 0;            // 1711
    int32_t m_bNumberSeparateColumn = 0;    // 1722
    int32_t m_bExtensionSeparateColumn = 0; // 1719
    int32_t m_bPathSeparateColumn = 0;      // 1720
    int32_t m_bSplitPath = 0;               // 1647
    int32_t m_bEndPathWithSeparator = 0;    // 1721
    int32_t m_bDisplaySummary = 0;          // 1514
    int32_t m_nSummaryPosition = 0;         // 1515/1516: 0 top, 1 bottom
    int32_t m_bColumnNamesInHeader = 0;     // 1415
    QString m_strTitle;                     // 1420, at most kMaxTitle characters
    int32_t m_bProgramInfoInHeader = 0;     // 1519

    // Behavior
    int32_t m_bFilesAllTogether = 0;   // 1425
    int32_t m_bArchivesAsDirs = 0;     // 1518
    int32_t m_bDirLinksAsDirs = 0;     // 1689
    int32_t m_bCompoundProperties = 0; // 1553
    int32_t m_bNumericSort = 0;        // 1568
    int32_t m_bListingInEachDir = 0;   // 1426
    QString m_strListingName;          // 1451
    int32_t m_bLimitRecursion = 0;     // 1525
    int32_t m_nRecursionLevel = 0;     // 1461
    int32_t m_bLimitDisplayLevel = 0;  // 1572
    int32_t m_nDisplayLevel = 0;       // 1574
    int32_t m_bGroupDirs = 0;          // 1690
    int32_t m_nGroupDirsLevel = 0;     // 1692
    int32_t m_bDirHashes = 0;          // 1549
    int32_t m_bDirLengths = 0;         // 1730

    // Format and sorting
    int32_t m_nDateFormat = 0;                // 1234
    QString m_strDatePattern;                 // e.g. "%Y-%m-%d"
    int32_t m_nTimeFormat = 0;                // 1236
    QString m_strTimePattern;                 // e.g. "%H:%M:%S"
    int32_t m_nTimeWidth = 0;                 // 5, 8 or 12
    int32_t m_nSizeDisplay = 0;               // 1249: bytes, KB, MB, GB, dynamic
    int32_t m_nSizePrecision = 0;             // 1250
    QChar m_chThousandSep;                    // 1252; a null character for none
    QChar m_chDecimalSep;                     // 1253
    int32_t m_nLengthFormat = 0;              // 1599
    std::array<int32_t, 3> m_nFileSort{};     // 1246, 1247, 1248: column ids, kNotSorted for none
    std::array<int32_t, 3> m_bFileSortDesc{}; // 1212, 1213, 1214
    std::array<int32_t, 3> m_nDirSort{};      // 1240, 1242, 1244
    std::array<int32_t, 3> m_bDirSortDesc{};  // 1209, 1210, 1211

    // Output type
    int32_t m_nOutputType = 0;        // OutputType: radio group 1411/1413/1414/1585/1713
    int32_t m_nEncoding = 0;          // 1490: 0 ANSI, 1 UTF-8, 2 UTF-16
    int32_t m_bAutoColumnWidths = 0;  // 1520
    int32_t m_bWrapColumns = 0;       // 1521
    QString m_strCsvSeparator;        // 1424, or a tab when 1459 is checked
    QString m_strConnectionString;    // 1587
    QString m_strTableName;           // 1590
    int32_t m_bDropTable = 0;         // 1592
    int32_t m_bDoNotCreateTable = 0;  // 1688
    int32_t m_bIncludeFolderInfo = 0; // 1715, enables columns 77-79

    // HTML
    int32_t m_bLinksToFiles = 0;       // 1416
    int32_t m_bLinksToDirs = 0;        // 1417
    int32_t m_bFilePrefixInLinks = 0;  // 1418
    int32_t m_bLinksInsideListing = 0; // 1523
    QString m_strLinkPattern;          // 1583, "<LINK>" stands for the link
    int32_t m_bExternalCss = 0;        // 1421
    QString m_strExternalCssPath;      // 1422
    int32_t m_bExplorerMode = 0;       // 1685
    int32_t m_bLockTableHeader = 0;    // 1716
    int32_t m_bBrowserPreview = 0;     // 1579
    ColorRef m_clrBackground = 0;
    ColorRef m_clrFrame = 0;
    int32_t m_nFrameWidth = 0;
    std::array<HtmlElementStyle, HTML_ELEMENT_COUNT> m_htmlStyles{};

    // Filters
    FilterOptions m_fileFilter;
    FilterOptions m_dirFilter;

    // Program
    int32_t m_bLimitHtmlPreview = 0; // 1603
    int32_t m_bUseMediaInfo = 0;     // 1714
    // The program's home page that the HTML listings' program line links to; empty for no link.
    QString m_strHomePage;

    static constexpr qsizetype kMaxTitle = 512;

    bool operator==(const ListingOptions&) const = default;

    // True when any checksum column is chosen.
    bool AnyChecksumColumn() const;
    // True when a creation or last-access time is listed, sorted on or filtered by.
    bool UsesCreationOrAccessTimes() const;
};

// The width control of a column of the option pages (0 when its width is fixed).
struct ColumnOptionControl {
    int columnId;
    int widthControl;
};
std::span<const ColumnOptionControl> ColumnOptionControls();

// Patterns and width for the date and time format drop-downs; empty for an index out of range.
QString DatePatternForFormat(int dateFormat);
QString TimePatternForFormat(int timeFormat, QChar decimalSeparator);
int TimeWidthForFormat(int timeFormat);
