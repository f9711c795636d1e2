/*
 * Builds the Format and sorting page: number and date format lists in one column, and the three
 * file and three folder sort keys in the other. After Build, each sort combo box is filled from
 * the column catalog, and only then is ShowValues called. This order matters because the state
 * keeps a selected index, and an index can only be shown once the list has items to select.
 */
#include "options/pages/PageFormat.h"

#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "options/model/ColumnList.h"
#include "options/model/OptionIds.h"

#include <QComboBox>

namespace {

// Size display and size precision both feed enabling rules. The precision label names its control
// as buddy, so it is enabled and disabled together with it. The sort combo boxes have no item text
// here; FillSortList fills them.
const PageItem kItems[] = {
    Group(1471, u"Format options"),
    Label(1404, u"Date format:"),
    Ctl(IDC_DATE_FORMAT, u"YYYY-MM-DD\nYYYY-DD-MM\nDD-MM-YYYY\nMM-DD-YYYY", SameRow),
    Label(1405, u"Time format:"),
    Ctl(IDC_TIME_FORMAT, u"HH:MM\nHH:MM:SS\nHH:MM:SS,MS", SameRow),
    Label(1429, u"Size display:"),
    Ctl(IDC_SIZE_DISPLAY, u"Bytes\nKilobytes\nMegabytes\nGigabytes\nDynamic", SameRow | FeedsRule),
    Label(1431, u"Size precision:", 0, IDC_SIZE_PRECISION),
    Ctl(IDC_SIZE_PRECISION, u"0\n1\n2\n3\n4", SameRow | FeedsRule),
    Label(1439, u"Thousand separator:"),
    Ctl(IDC_THOUSAND_SEPARATOR, u"(none)\n(space)\n,\n.\n'", SameRow),
    Label(1440, u"Decimal separator:"),
    Ctl(IDC_DECIMAL_SEPARATOR, u".\n,", SameRow),
    Label(1600, u"Length format:"),
    Ctl(IDC_LENGTH_FORMAT, u"HH:MM:SS,MS\nHH:MM:SS\nHH:MM\nHH\nMM:SS,MS\nMM:SS\nMM\nSS,MS\nSS\nMS", SameRow),
    EndGroup(),
    Column(),
    Group(1472, u"Files sorting"),
    Label(1456, u"1st sorting column:"),
    Ctl(IDC_FILE_SORT1, nullptr, SameRow),
    Ctl(IDC_FILE_DESC1, u"Descending", SameRow),
    Label(1457, u"2nd sorting column:"),
    Ctl(IDC_FILE_SORT2, nullptr, SameRow),
    Ctl(IDC_FILE_DESC2, u"Descending", SameRow),
    Label(1458, u"3rd sorting column:"),
    Ctl(IDC_FILE_SORT3, nullptr, SameRow),
    Ctl(IDC_FILE_DESC3, u"Descending", SameRow),
    EndGroup(),
    Group(1476, u"Directories sorting"),
    Label(1453, u"1st sorting column:"),
    Ctl(IDC_DIR_SORT1, nullptr, SameRow),
    Ctl(IDC_DIR_DESC1, u"Descending", SameRow),
    Label(1454, u"2nd sorting column:"),
    Ctl(IDC_DIR_SORT2, nullptr, SameRow),
    Ctl(IDC_DIR_DESC2, u"Descending", SameRow),
    Label(1455, u"3rd sorting column:"),
    Ctl(IDC_DIR_SORT3, nullptr, SameRow),
    Ctl(IDC_DIR_DESC3, u"Descending", SameRow),
    EndGroup(),
    Stretch(),
};

} // namespace

// The base page ties this page to the Format part of the option table.
CPageFormat::CPageFormat(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::Format, parent) {
    Build(kItems);
    // True selects the file columns for the three file sort lists.
    for (int id : {IDC_FILE_SORT1, IDC_FILE_SORT2, IDC_FILE_SORT3})
        FillSortList(id, true);
    // False selects the folder columns for the three folder sort lists.
    for (int id : {IDC_DIR_SORT1, IDC_DIR_SORT2, IDC_DIR_SORT3})
        FillSortList(id, false);
    // Runs after the lists are filled, so each stored index finds its item.
    ShowValues();
}

// Rebuilds one sort list. The first item is Not sorted, then one item per column that
// ColumnList::SortColumns offers for files or folders. The item data is the column id, not the row
// index.
void CPageFormat::FillSortList(int id, bool files) {
    auto* combo = ControlAs<QComboBox>(id);
    // An id without a combo box of that type leaves the list untouched.
    if (!combo)
        return;
    // Clearing first lets a refill replace the items instead of appending to them.
    combo->clear();
    // The first row, index 0, means no sorting; its data is kNotSorted, not a column id.
    combo->addItem(Globals().Text(5018), kNotSorted);
    const auto& names = Globals().m_columns;
    for (int column : ColumnList::SortColumns(files)) {
        const auto at = static_cast<size_t>(column);
        // A column id past the end of the catalog still gets a row, captioned with its number:
        // with 30 names, column 42 shows as "42" and carries data 42.
        combo->addItem(at < names.size() ? names[at].m_strName : QString::number(column), column);
    }
}
