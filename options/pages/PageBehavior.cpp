/*
 * Builds the Behavior page from a fixed item table: a single group of checkboxes. Each limit or
 * grouping check sits on the same row as the value it governs, and a trailing stretch keeps the
 * group at the top.
 */
#include "options/pages/PageBehavior.h"

#include "options/model/OptionIds.h"

namespace {

// FeedsRule marks the checks that other controls' enabling depends on. The listing-name label
// names IDC_LISTING_NAME as its control, so it is enabled and disabled with that control.
const PageItem kItems[] = {
    Group(1566, u"Behavior options"),
    Ctl(IDC_FILES_TOGETHER, u"Files treated all together", FullRow),
    Ctl(IDC_ARCHIVES_AS_DIRS, u"Treat archives as directories", FullRow),
    Ctl(IDC_LINKS_AS_DIRS, u"Treat directory links as directories", FullRow),
    Ctl(IDC_NTFS_PROPERTIES, u"Display document properties of all files", FullRow),
    Ctl(IDC_NUMERIC_SORT, u"Recognize numbers while sorting", FullRow),
    Ctl(IDC_LISTING_IN_EACH_DIR, u"Listing in each directory", FeedsRule | FullRow),
    Label(1452, u"Listing name:", Indent, IDC_LISTING_NAME),
    Ctl(IDC_LISTING_NAME, nullptr, SameRow),
    Ctl(IDC_LIMIT_RECURSION, u"Limit recursion level:", FeedsRule),
    Ctl(IDC_RECURSION_LEVEL, nullptr, SameRow),
    Ctl(IDC_LIMIT_DISPLAY, u"Limit display level:", FeedsRule),
    Ctl(IDC_DISPLAY_LEVEL, nullptr, SameRow),
    Ctl(IDC_GROUP_DIRS, u"Group directories:", FeedsRule),
    Ctl(IDC_GROUP_LEVEL, nullptr, SameRow),
    Ctl(IDC_DIR_HASHES, u"Count hashes for directories", FullRow),
    Ctl(IDC_DIR_LENGTHS, u"Count lengths for directories", FullRow),
    EndGroup(),
    Stretch(),
};

} // namespace

CPageBehavior::CPageBehavior(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::Behavior, parent) {
    Build(kItems);
}
