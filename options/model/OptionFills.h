#pragma once

// The fill functions of the option table: each copies one collected control value into the engine
// field (or document field) it feeds.

#include "engine/run/ListingEngine.h"
#include "options/model/DocumentOptions.h"
#include "options/model/OptionState.h"

namespace OptionFills {

using E = CAmListingEngine;
using D = CAmDocumentOptions;
using S = CAmOptionState;

inline ListingOptions& O(E& e) {
    return e.m_settings.m_options;
}

template <int Column> void FillShown(E& e, D&, const S&, int v) {
    O(e).m_columnOn[Column] = v;
}
template <int Column> void FillWidth(E& e, D&, const S&, int v) {
    O(e).m_columnWidth[Column] = v;
}
// The Name width: the engine also takes it for the Count and Volume label columns.
inline void FillNameWidth(E& e, D&, const S&, int v) {
    O(e).m_columnWidth[COL_NAME] = v;
}
template <int Tag> void FillTagFlag(E& e, D&, const S&, int v) {
    O(e).m_storedMusicOn[Tag] = v;
}
template <int Tag> void FillTagWidth(E& e, D&, const S&, int v) {
    O(e).m_storedMusicWidth[Tag] = v;
}

#define AM_FILL_INT(name, field)                                                                             \
    inline void name(E& e, D&, const S&, int v) {                                                            \
        O(e).field = v;                                                                                      \
    }
#define AM_FILL_TEXT(name, id, field)                                                                        \
    inline void name(E& e, D&, const S& s, int) {                                                            \
        O(e).field = s.Value(id);                                                                            \
    }
#define AM_FILL_DOC(name, field)                                                                             \
    inline void name(E&, D& d, const S&, int v) {                                                            \
        d.field = v;                                                                                         \
    }

// Display
AM_FILL_INT(FillDirectoryRows, m_bDirectoryRows)
AM_FILL_INT(FillFileRows, m_bFileRows)
AM_FILL_INT(FillSubdirectories, m_bSubdirectories)
AM_FILL_INT(FillSubdirsInFront, m_bSubdirsFirst)
AM_FILL_INT(FillHideEmptyDirs, m_bHideEmptyDirs)
AM_FILL_INT(FillHideEmptyParents, m_bHideEmptyParentDirs)
AM_FILL_INT(FillSurroundSubdirs, m_bSurroundSubdirs)
AM_FILL_INT(FillVolumeLabel, m_bVolumeLabelForDrives)
AM_FILL_INT(FillFileCountInDirRow, m_bFileCountInDirRow)
AM_FILL_INT(FillShowTime, m_bShowTimeInDates)
AM_FILL_INT(FillEndDirsWithSeparator, m_bEndDirsWithSeparator)
AM_FILL_INT(FillDrawTree, m_bDrawDirsTree)
AM_FILL_INT(FillPathMode, m_nPathDisplay)
AM_FILL_INT(FillVbrSuffix, m_bDisplayVbr)
AM_FILL_INT(FillLeadingZeros, m_bLeadingZeros)
AM_FILL_INT(FillNumberSeparate, m_bNumberSeparateColumn)
AM_FILL_INT(FillExtensionSeparate, m_bExtensionSeparateColumn)
AM_FILL_INT(FillPathSeparate, m_bPathSeparateColumn)
AM_FILL_INT(FillSplitPath, m_bSplitPath)
AM_FILL_INT(FillEndPathWithSeparator, m_bEndPathWithSeparator)
AM_FILL_INT(FillDisplaySummary, m_bDisplaySummary)
AM_FILL_INT(FillSummaryPosition, m_nSummaryPosition)
AM_FILL_INT(FillColumnNamesInHeader, m_bColumnNamesInHeader)
AM_FILL_INT(FillProgramInfo, m_bProgramInfoInHeader)
void FillTitle(E& e, D&, const S& s, int);

// Behavior
AM_FILL_INT(FillFilesTogether, m_bFilesAllTogether)
AM_FILL_INT(FillArchivesAsDirs, m_bArchivesAsDirs)
AM_FILL_INT(FillLinksAsDirs, m_bDirLinksAsDirs)
AM_FILL_INT(FillNtfsProperties, m_bCompoundProperties)
AM_FILL_INT(FillNumericSort, m_bNumericSort)
AM_FILL_INT(FillListingInEachDir, m_bListingInEachDir)
AM_FILL_TEXT(FillListingName, 1451, m_strListingName)
AM_FILL_INT(FillLimitRecursion, m_bLimitRecursion)
AM_FILL_INT(FillRecursionLevel, m_nRecursionLevel)
AM_FILL_INT(FillLimitDisplay, m_bLimitDisplayLevel)
AM_FILL_INT(FillDisplayLevel, m_nDisplayLevel)
AM_FILL_INT(FillGroupDirs, m_bGroupDirs)
AM_FILL_INT(FillGroupLevel, m_nGroupDirsLevel)
AM_FILL_INT(FillDirHashes, m_bDirHashes)
AM_FILL_INT(FillDirLengths, m_bDirLengths)

// Format and sorting
void FillDateFormat(E& e, D&, const S&, int v);
void FillTimeFormat(E& e, D&, const S& s, int v);
AM_FILL_INT(FillSizeDisplay, m_nSizeDisplay)
AM_FILL_INT(FillSizePrecision, m_nSizePrecision)
void FillThousandSeparator(E& e, D&, const S&, int v);
void FillDecimalSeparator(E& e, D&, const S&, int v);
AM_FILL_INT(FillLengthFormat, m_nLengthFormat)
// A sort list's index becomes the column id of its item ("Not sorted" for none).
int SortKeyForIndex(bool files, int index);
template <int Key> void FillFileSort(E& e, D&, const S&, int v) {
    O(e).m_nFileSort[Key] = SortKeyForIndex(true, v);
}
template <int Key> void FillFileDescending(E& e, D&, const S&, int v) {
    O(e).m_bFileSortDesc[Key] = v;
}
template <int Key> void FillFolderSort(E& e, D&, const S&, int v) {
    O(e).m_nDirSort[Key] = SortKeyForIndex(false, v);
}
template <int Key> void FillFolderDescending(E& e, D&, const S&, int v) {
    O(e).m_bDirSortDesc[Key] = v;
}

// Output type
AM_FILL_INT(FillOutputType, m_nOutputType)
AM_FILL_INT(FillEncoding, m_nEncoding)
AM_FILL_INT(FillAutoWidths, m_bAutoColumnWidths)
AM_FILL_INT(FillWrapColumns, m_bWrapColumns)
void FillCsvSeparator(E& e, D&, const S& s, int);
AM_FILL_TEXT(FillConnectionString, 1587, m_strConnectionString)
AM_FILL_TEXT(FillTableName, 1590, m_strTableName)
AM_FILL_INT(FillDropTable, m_bDropTable)
AM_FILL_INT(FillDoNotCreateTable, m_bDoNotCreateTable)
AM_FILL_INT(FillFolderInformation, m_bIncludeFolderInfo)

// HTML
AM_FILL_INT(FillLinksToFiles, m_bLinksToFiles)
AM_FILL_INT(FillLinksToDirs, m_bLinksToDirs)
AM_FILL_INT(FillFileUrlLinks, m_bFilePrefixInLinks)
AM_FILL_INT(FillLinksInside, m_bLinksInsideListing)
AM_FILL_TEXT(FillLinkPattern, 1583, m_strLinkPattern)
AM_FILL_INT(FillExplorerMode, m_bExplorerMode)
AM_FILL_INT(FillLockHeader, m_bLockTableHeader)
AM_FILL_INT(FillExternalCss, m_bExternalCss)
AM_FILL_TEXT(FillCssPath, 1422, m_strExternalCssPath)
AM_FILL_INT(FillBrowserPreview, m_bBrowserPreview)
void FillHtmlBackground(E& e, D&, const S& s, int);
void FillHtmlFrameColor(E& e, D&, const S& s, int);
void FillHtmlFrameWidth(E& e, D&, const S& s, int);
void FillHtmlElementStyle(E& e, const S& s, int key);
template <int Key> void FillHtmlElement(E& e, D&, const S& s, int) {
    FillHtmlElementStyle(e, s, Key);
}

// Filters: the file filter and the directory filter share one shape.
#define AM_FILL_FILTER(name, filter, field)                                                                  \
    inline void name(E& e, D&, const S&, int v) {                                                            \
        O(e).filter.field = v;                                                                               \
    }
#define AM_FILL_FILTER_TEXT(name, filter, id, field)                                                         \
    inline void name(E& e, D&, const S& s, int) {                                                            \
        O(e).filter.field = s.Value(id);                                                                     \
    }
FileTime LocalFileTimeOfSeconds(qint64 seconds);
#define AM_FILL_FILTER_DATE(name, filter, id, field)                                                         \
    inline void name(E& e, D&, const S& s, int) {                                                            \
        O(e).filter.field = LocalFileTimeOfSeconds(S::ParseInteger(s.Value(id)));                            \
    }

AM_FILL_FILTER_TEXT(FillFileInclude, m_fileFilter, 1410, m_strInclude)
AM_FILL_FILTER_TEXT(FillFileExclude, m_fileFilter, 1557, m_strExclude)
AM_FILL_FILTER(FillFileDateKind, m_fileFilter, m_nDateKind)
AM_FILL_FILTER(FillFileAfter, m_fileFilter, m_bAfter)
AM_FILL_FILTER_DATE(FillFileAfterDate, m_fileFilter, 1494, m_ftAfter)
AM_FILL_FILTER(FillFileBefore, m_fileFilter, m_bBefore)
AM_FILL_FILTER_DATE(FillFileBeforeDate, m_fileFilter, 1498, m_ftBefore)
AM_FILL_FILTER(FillFileOlder, m_fileFilter, m_bOlderThan)
AM_FILL_FILTER(FillFileOlderAmount, m_fileFilter, m_nOlderThan)
AM_FILL_FILTER(FillFileNewer, m_fileFilter, m_bNewerThan)
AM_FILL_FILTER(FillFileNewerAmount, m_fileFilter, m_nNewerThan)
AM_FILL_FILTER(FillFileAgeUnit, m_fileFilter, m_nAgeUnit)
AM_FILL_FILTER(FillFileMoreThan, m_fileFilter, m_bSizeMore)
AM_FILL_FILTER(FillFileMoreAmount, m_fileFilter, m_nSizeMore)
AM_FILL_FILTER(FillFileLessThan, m_fileFilter, m_bSizeLess)
AM_FILL_FILTER(FillFileLessAmount, m_fileFilter, m_nSizeLess)
AM_FILL_FILTER(FillFileSizeUnit, m_fileFilter, m_nSizeUnit)

AM_FILL_FILTER_TEXT(FillDirInclude, m_dirFilter, 1651, m_strInclude)
AM_FILL_FILTER_TEXT(FillDirExclude, m_dirFilter, 1653, m_strExclude)
AM_FILL_FILTER(FillDirDateKind, m_dirFilter, m_nDateKind)
AM_FILL_FILTER(FillDirAfter, m_dirFilter, m_bAfter)
AM_FILL_FILTER_DATE(FillDirAfterDate, m_dirFilter, 1659, m_ftAfter)
AM_FILL_FILTER(FillDirBefore, m_dirFilter, m_bBefore)
AM_FILL_FILTER_DATE(FillDirBeforeDate, m_dirFilter, 1661, m_ftBefore)
AM_FILL_FILTER(FillDirOlder, m_dirFilter, m_bOlderThan)
AM_FILL_FILTER(FillDirOlderAmount, m_dirFilter, m_nOlderThan)
AM_FILL_FILTER(FillDirNewer, m_dirFilter, m_bNewerThan)
AM_FILL_FILTER(FillDirNewerAmount, m_dirFilter, m_nNewerThan)
AM_FILL_FILTER(FillDirAgeUnit, m_dirFilter, m_nAgeUnit)
AM_FILL_FILTER(FillDirMoreThan, m_dirFilter, m_bSizeMore)
AM_FILL_FILTER(FillDirMoreAmount, m_dirFilter, m_nSizeMore)
AM_FILL_FILTER(FillDirLessThan, m_dirFilter, m_bSizeLess)
AM_FILL_FILTER(FillDirLessAmount, m_dirFilter, m_nSizeLess)
AM_FILL_FILTER(FillDirSizeUnit, m_dirFilter, m_nSizeUnit)
AM_FILL_FILTER(FillDirTotalSize, m_dirFilter, m_bTotalSize)
AM_FILL_FILTER(FillDirCountMore, m_dirFilter, m_bCountMore)
AM_FILL_FILTER(FillDirCountMoreAmount, m_dirFilter, m_nCountMore)
AM_FILL_FILTER(FillDirCountLess, m_dirFilter, m_bCountLess)
AM_FILL_FILTER(FillDirCountLessAmount, m_dirFilter, m_nCountLess)
AM_FILL_FILTER(FillDirTotalCount, m_dirFilter, m_bTotalCount)

// Attribute conditions in the pages' order: archive, compressed, hidden, system, read-only.
void SetAttribute(FilterOptions& filter, int which, int v);
template <int Which> void FillFileAttribute(E& e, D&, const S&, int v) {
    SetAttribute(O(e).m_fileFilter, Which, v);
}
template <int Which> void FillDirAttribute(E& e, D&, const S&, int v) {
    SetAttribute(O(e).m_dirFilter, Which, v);
}

// Column order: display ids by position and alignments by column.
void FillColumnOrder(E& e, D&, const S& s, int);

// Program options
AM_FILL_DOC(FillRememberSelection, m_bRememberSelection)
AM_FILL_DOC(FillSaveOnExit, m_bSaveOnExit)
AM_FILL_DOC(FillAutoRefresh, m_bAutoRefresh)
AM_FILL_DOC(FillUpdateCheck, m_bUpdateCheck)
AM_FILL_DOC(FillToolTips, m_bToolTips)
AM_FILL_DOC(FillCustomFolderIcons, m_bCustomFolderIcons)
AM_FILL_INT(FillLimitPreview, m_bLimitHtmlPreview)
AM_FILL_INT(FillUseMediaInfo, m_bUseMediaInfo)

#undef AM_FILL_INT
#undef AM_FILL_TEXT
#undef AM_FILL_DOC
#undef AM_FILL_FILTER
#undef AM_FILL_FILTER_TEXT
#undef AM_FILL_FILTER_DATE

} // namespace OptionFills
