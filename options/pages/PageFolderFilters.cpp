/*
 * Builds the Directory filters page in the same two steps as the file filters. The item table
 * becomes widgets, then SetUpFilters receives the mask edits, the date pairs and the controls
 * listed for reset. Beyond the file page it adds a file count filter, plus check boxes that apply
 * the size and count limits to totals.
 */
#include "options/pages/PageFolderFilters.h"

#include "options/model/OptionIds.h"

namespace {

// The exclude list holds two sets, one line each: the second repeats the first and adds more
// folder names. The column break comes after the attributes group here, so the size and file count
// groups share the second column.
const PageItem kItems[] = {
    Group(1649, u"Name filter"),
    Label(1650, u"Include directories:", 0, IDC_DIR_INCLUDE),
    Ctl(IDC_DIR_INCLUDE, u"Temporary Internet Files;Local Storage;", FullRow),
    Label(1652, u"Exclude directories:", 0, IDC_DIR_EXCLUDE),
    Ctl(IDC_DIR_EXCLUDE,
        u"$Recycle.Bin;System Volume Information\n"
        u"$Recycle.Bin;System Volume Information;MSOCache;Recovery;.git;.svn",
        FullRow),
    EndGroup(),
    Group(1654, u"Date filter"),
    Ctl(IDC_DIR_DATE_CREATION, u"Creation"),
    Ctl(1656, u"Last write", SameRow),
    Ctl(1657, u"Last access", SameRow),
    Ctl(IDC_DIR_AFTER, u"After:"),
    Ctl(IDC_DIR_AFTER_DATE, nullptr, SameRow),
    Ctl(IDC_DIR_BEFORE, u"Before:"),
    Ctl(IDC_DIR_BEFORE_DATE, nullptr, SameRow),
    Ctl(IDC_DIR_OLDER, u"Older than:"),
    Ctl(1663, nullptr, SameRow),
    Ctl(IDC_DIR_NEWER, u"Newer than:"),
    Ctl(1666, nullptr, SameRow),
    Ctl(1668, u"Seconds\nMinutes\nHours\nDays\nWeeks\nMonths\nQuarters\nYears"),
    EndGroup(),
    Group(1669, u"Attributes filter"),
    Ctl(1670, u"Archive"),
    Ctl(1671, u"Compressed"),
    Ctl(1672, u"Hidden"),
    Ctl(1673, u"System"),
    Ctl(1674, u"Read only"),
    EndGroup(),
    Column(),
    Group(1675, u"Size filter"),
    Ctl(IDC_DIR_MORE_THAN, u"More than:"),
    Ctl(1677, nullptr, SameRow),
    Ctl(IDC_DIR_LESS_THAN, u"Less than:"),
    Ctl(1680, nullptr, SameRow),
    Ctl(1682, u"Bytes\nKilobytes\nMegabytes\nGigabytes"),
    Ctl(1709, u"Apply to total size"),
    EndGroup(),
    Group(1703, u"File count filter"),
    Ctl(IDC_DIR_COUNT_MORE, u"More than:"),
    Ctl(1704, nullptr, SameRow),
    Ctl(IDC_DIR_COUNT_LESS, u"Less than:"),
    Ctl(1705, nullptr, SameRow),
    Ctl(1708, u"Apply to total file count"),
    EndGroup(),
};

// Include first, then exclude, the same order as in kItems.
const int kMasks[] = {IDC_DIR_INCLUDE, IDC_DIR_EXCLUDE};
// Each pair joins a captioned After or Before control to the date control on its row.
const CAmFilterPage::DateFilter kDates[] = {{IDC_DIR_AFTER, IDC_DIR_AFTER_DATE},
                                            {IDC_DIR_BEFORE, IDC_DIR_BEFORE_DATE}};
// Eight ids, two more than the file page: the two file count limits join the dates, ages and size
// limits.
const int kResetBoxes[] = {IDC_DIR_AFTER,     IDC_DIR_BEFORE,    IDC_DIR_OLDER,      IDC_DIR_NEWER,
                           IDC_DIR_MORE_THAN, IDC_DIR_LESS_THAN, IDC_DIR_COUNT_MORE, IDC_DIR_COUNT_LESS};

} // namespace

// The base page ties this page to the FolderFilters part of the option table.
CPageFolderFilters::CPageFolderFilters(CAmOptionPages& pages, QWidget* parent)
    : CAmFilterPage(pages, OptionPage::FolderFilters, parent) {
    Build(kItems);
    // Must follow Build, since every id passed here names a control that Build creates.
    SetUpFilters(kMasks, kDates, kResetBoxes);
}
