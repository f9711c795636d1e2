/*
 * Lays out the Standard columns page from an item table, built once in the constructor. Column()
 * splits it into three columns. The first two groups pair each labelled entry with an unlabelled
 * SameRow entry. The last group has four entries alone.
 */
#include "options/pages/PageStandardColumns.h"

namespace {

const PageItem kItems[] = {
    Group(1460, u"Standard columns"),
    Ctl(1366, u"Number", FeedsRule),
    Ctl(1724, nullptr, SameRow),
    Ctl(1388, u"Path", FeedsRule),
    Ctl(1726, nullptr, SameRow),
    Ctl(1389, u"Name", FeedsRule),
    Ctl(1281, nullptr, SameRow),
    Ctl(1390, u"Extension", FeedsRule),
    Ctl(1728, nullptr, SameRow),
    Ctl(1224, u"Type", FeedsRule),
    Ctl(1289, nullptr, SameRow),
    Column(),
    Group(0, nullptr),
    Ctl(1391, u"Size", FeedsRule),
    Ctl(1282, nullptr, SameRow),
    Ctl(1613, u"Total file count", FeedsRule),
    Ctl(1611, nullptr, SameRow),
    Ctl(1226, u"Owner", FeedsRule),
    Ctl(1299, nullptr, SameRow),
    Ctl(1563, u"Drive volume label", FeedsRule),
    Ctl(1569, nullptr, SameRow),
    Column(),
    Group(0, nullptr),
    Ctl(1392, u"Creation date"),
    Ctl(1215, u"Last write date"),
    Ctl(1216, u"Last access date"),
    Ctl(1220, u"Attributes"),
};

} // namespace

CPageStandardColumns::CPageStandardColumns(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::StandardColumns, parent) {
    Build(kItems);
}
