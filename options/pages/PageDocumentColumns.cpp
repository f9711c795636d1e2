/*
 * Lays out the Document columns option page from a static item table, which the shared page
 * builder turns into widgets. Most rows pair a captioned control that feeds an enabling rule with
 * an uncaptioned control placed beside it on the same row. Last printed, Created / Date taken,
 * Last saved and Year stand alone. The table is read in order, so each SameRow item joins the row
 * of the item just before it.
 */
#include "options/pages/PageDocumentColumns.h"

namespace {

// Two columns: the second starts with an untitled group that has no id. The five music tags at the
// end are built and bound like the rest, so their values stay in the option state. Hidden keeps
// them and their partners off screen, and they carry no FeedsRule.
const PageItem kItems[] = {
    Group(1465, u"Document properties"),
    Ctl(1228, u"Title", FeedsRule),
    Ctl(1307, nullptr, SameRow),
    Ctl(1231, u"Subject", FeedsRule),
    Ctl(1308, nullptr, SameRow),
    Ctl(1227, u"Author", FeedsRule),
    Ctl(1309, nullptr, SameRow),
    Ctl(1232, u"Keywords / Tags", FeedsRule),
    Ctl(1310, nullptr, SameRow),
    Ctl(1268, u"Comments", FeedsRule),
    Ctl(1311, nullptr, SameRow),
    Ctl(1269, u"Template", FeedsRule),
    Ctl(1312, nullptr, SameRow),
    Ctl(1593, u"Company", FeedsRule),
    Ctl(1594, nullptr, SameRow),
    Ctl(1270, u"Last author", FeedsRule),
    Ctl(1313, nullptr, SameRow),
    Ctl(1271, u"Revision number", FeedsRule),
    Ctl(1314, nullptr, SameRow),
    Ctl(1272, u"Last printed"),
    Ctl(1273, u"Created / Date taken"),
    Ctl(1274, u"Last saved"),
    Ctl(1539, u"Total edit time", FeedsRule),
    Ctl(1601, nullptr, SameRow),
    Ctl(1596, u"Manager", FeedsRule),
    Ctl(1597, nullptr, SameRow),
    Column(),
    Group(0, nullptr),
    Ctl(1230, u"Page count", FeedsRule),
    Ctl(1317, nullptr, SameRow),
    Ctl(1275, u"Word count", FeedsRule),
    Ctl(1318, nullptr, SameRow),
    Ctl(1276, u"Character count", FeedsRule),
    Ctl(1319, nullptr, SameRow),
    Ctl(1277, u"Application name", FeedsRule),
    Ctl(1320, nullptr, SameRow),
    Ctl(1229, u"Category", FeedsRule),
    Ctl(1321, nullptr, SameRow),
    Ctl(1278, u"Document security", FeedsRule),
    Ctl(1322, nullptr, SameRow),
    Ctl(1395, u"Artist", FeedsRule),
    Ctl(1297, nullptr, SameRow),
    Ctl(1259, u"Album", FeedsRule),
    Ctl(1295, nullptr, SameRow),
    Ctl(1393, u"Track", FeedsRule),
    Ctl(1298, nullptr, SameRow),
    Ctl(1260, u"Year"),
    Ctl(1261, u"Genre", FeedsRule),
    Ctl(1300, nullptr, SameRow),
    // Music tags kept in configurations and copied, never shown.
    Ctl(1263, u"Composer", Hidden),
    Ctl(1302, nullptr, SameRow | Hidden),
    Ctl(1264, u"Orig. artist", Hidden),
    Ctl(1303, nullptr, SameRow | Hidden),
    Ctl(1265, u"Copyright", Hidden),
    Ctl(1304, nullptr, SameRow | Hidden),
    Ctl(1266, u"URL", Hidden),
    Ctl(1305, nullptr, SameRow | Hidden),
    Ctl(1267, u"Encoded by", Hidden),
    Ctl(1306, nullptr, SameRow | Hidden),
};

} // namespace

// The page has no handlers or members of its own: everything it shows and stores comes from
// kItems.
CPageDocumentColumns::CPageDocumentColumns(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::DocumentColumns, parent) {
    // Build reads kItems in reading order, so moving an entry moves its widget on the page.
    Build(kItems);
}
