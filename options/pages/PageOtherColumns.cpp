/*
 * Lays out the Other columns page from a fixed item table and builds it once in the constructor.
 * Column() splits the table into two columns. The first group has eight labelled entries, and each
 * is followed by an unlabelled SameRow entry. The second group has eight hash entries with no
 * companion.
 */
#include "options/pages/PageOtherColumns.h"

namespace {

// Order matters: each unlabelled SameRow entry belongs to the labelled FeedsRule entry just before
// it.
const PageItem kItems[] = {
    Group(1462, u"Executable info"),
    Ctl(1217, u"File version", FeedsRule),
    Ctl(1288, nullptr, SameRow),
    Ctl(1256, u"Product version", FeedsRule),
    Ctl(1296, nullptr, SameRow),
    Ctl(1478, u"Product name", FeedsRule),
    Ctl(1397, nullptr, SameRow),
    Ctl(1221, u"Description", FeedsRule),
    Ctl(1290, nullptr, SameRow),
    Ctl(1222, u"Copyright", FeedsRule),
    Ctl(1291, nullptr, SameRow),
    Ctl(1223, u"Company", FeedsRule),
    Ctl(1292, nullptr, SameRow),
    Ctl(1279, u"Language", FeedsRule),
    Ctl(1294, nullptr, SameRow),
    Ctl(1225, u"Comments", FeedsRule),
    Ctl(1293, nullptr, SameRow),
    Column(),
    Group(1463, u"Hashes"),
    Ctl(1218, u"CRC32"),
    Ctl(1219, u"MD5"),
    Ctl(1280, u"SHA-1"),
    Ctl(1684, u"SHA2-256"),
    Ctl(1683, u"SHA2-512"),
    Ctl(1718, u"SHA3-256"),
    Ctl(1717, u"SHA3-512"),
    Ctl(1548, u"Whirlpool"),
};

} // namespace

CPageOtherColumns::CPageOtherColumns(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::OtherColumns, parent) {
    Build(kItems);
}
