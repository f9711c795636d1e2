/*
 * Builds the File filters page in two steps: the item table becomes widgets, then the filter base
 * page receives the ids it works with. Those ids are the include and exclude mask edits, the After
 * and Before date pairs, and the controls listed for reset. SetUpFilters runs after Build, so the
 * controls it is given already exist.
 */
#include "options/pages/PageFilters.h"

#include "options/model/OptionIds.h"

namespace {

// A list's text holds one item per line. Each mask item is a set of semicolon-separated patterns,
// so the include list offers six sets and the exclude list two. The Older and Newer counts share
// the unit list below them, eight units from Seconds to Years. The size limits share a four-unit
// list from Bytes to Gigabytes.
const PageItem kItems[] = {
    Group(1473, u"Name filter"),
    Label(1409, u"Include files:", 0, IDC_FILE_INCLUDE),
    Ctl(IDC_FILE_INCLUDE,
        u"*.htm?;*.jpg;*.gif;*.xml;*.png;*.js;*.css;*.htaccess;*.php;*.bak;*.cfg;*.txt\n"
        u"*.bmp;*.jpg;*.gif;*.png;*.svg;*.xcf\n"
        u"*.mp3;*.wma;*.wav\n"
        u"*.avi;*.mpg;*.wmv;*.xvid;*.divx;*.mkv\n"
        u"*.doc?;*.xls?;*.ppt?;*.txt;*.pdf;*.htm?\n"
        u"*.vsd;*.dwg",
        FullRow),
    Label(1556, u"Exclude files:", 0, IDC_FILE_EXCLUDE),
    Ctl(IDC_FILE_EXCLUDE,
        u"*.zip;*.rar;*.tmp;*.bak\n"
        u"*.ncb;*.scc;*.suo;*.vssscc;*.aps;*.vspscc;*.dep;BuildLog.htm;*.idb;*.embed.manifest;"
        u"*.intermediate.manifest;*.obj;*.pch;*.pdb;*.res;*.ilk;*.log;*.zip;*.rar;*.bsc;*.sbr",
        FullRow),
    EndGroup(),
    Group(1509, u"Date filter"),
    Ctl(IDC_FILE_DATE_CREATION, u"Creation"),
    Ctl(1496, u"Last write", SameRow),
    Ctl(1497, u"Last access", SameRow),
    Ctl(IDC_FILE_AFTER, u"After:"),
    Ctl(IDC_FILE_AFTER_DATE, nullptr, SameRow),
    Ctl(IDC_FILE_BEFORE, u"Before:"),
    Ctl(IDC_FILE_BEFORE_DATE, nullptr, SameRow),
    Ctl(IDC_FILE_OLDER, u"Older than:"),
    Ctl(1558, nullptr, SameRow),
    Ctl(IDC_FILE_NEWER, u"Newer than:"),
    Ctl(1560, nullptr, SameRow),
    Ctl(1562, u"Seconds\nMinutes\nHours\nDays\nWeeks\nMonths\nQuarters\nYears"),
    EndGroup(),
    Column(),
    Group(1511, u"Attributes filter"),
    Ctl(1502, u"Archive"),
    Ctl(1503, u"Compressed"),
    Ctl(1504, u"Hidden"),
    Ctl(1506, u"System"),
    Ctl(1505, u"Read only"),
    EndGroup(),
    Group(1510, u"Size filter"),
    Ctl(IDC_FILE_MORE_THAN, u"More than:"),
    Ctl(1316, nullptr, SameRow),
    Ctl(IDC_FILE_LESS_THAN, u"Less than:"),
    Ctl(1507, nullptr, SameRow),
    Ctl(1501, u"Bytes\nKilobytes\nMegabytes\nGigabytes"),
    EndGroup(),
};

// Include first, then exclude, the same order as in kItems.
const int kMasks[] = {IDC_FILE_INCLUDE, IDC_FILE_EXCLUDE};
// Each pair joins a captioned After or Before control to the date control placed on its row.
const CAmFilterPage::DateFilter kDates[] = {{IDC_FILE_AFTER, IDC_FILE_AFTER_DATE},
                                            {IDC_FILE_BEFORE, IDC_FILE_BEFORE_DATE}};
// The six captioned controls that have a value control on their row: both dates, both ages and
// both size limits.
const int kResetBoxes[] = {IDC_FILE_AFTER,     IDC_FILE_BEFORE, IDC_FILE_MORE_THAN,
                           IDC_FILE_LESS_THAN, IDC_FILE_OLDER,  IDC_FILE_NEWER};

} // namespace

// The base page ties this page to the FileFilters part of the option table.
CPageFilters::CPageFilters(CAmOptionPages& pages, QWidget* parent)
    : CAmFilterPage(pages, OptionPage::FileFilters, parent) {
    Build(kItems);
    // Must follow Build: the ids passed here name controls that Build has just made.
    SetUpFilters(kMasks, kDates, kResetBoxes);
}
