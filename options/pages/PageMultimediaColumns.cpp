/*
 * Lays out the Multimedia columns option page from a static item table that the shared page
 * builder turns into widgets. Every row pairs a captioned control that feeds an enabling rule with
 * an uncaptioned control beside it on the same row. No row is hidden here, unlike the Document
 * columns page.
 */
#include "options/pages/PageMultimediaColumns.h"

namespace {

// Twelve rows of image, video and audio properties fill the first column. The second column,
// opened by an untitled group with no id, holds the rest of the audio properties and then the
// camera and lens properties, eleven rows in all.
const PageItem kItems[] = {
    Group(1466, u"Multimedia properties"),
    Ctl(1245, u"Video/Picture format", FeedsRule),
    Ctl(1323, nullptr, SameRow),
    Ctl(1283, u"Width", FeedsRule),
    Ctl(1324, nullptr, SameRow),
    Ctl(1284, u"Height", FeedsRule),
    Ctl(1325, nullptr, SameRow),
    Ctl(1287, u"Bits per pixel", FeedsRule),
    Ctl(1328, nullptr, SameRow),
    Ctl(1241, u"Number of frames", FeedsRule),
    Ctl(1329, nullptr, SameRow),
    Ctl(1243, u"Frames per second", FeedsRule),
    Ctl(1330, nullptr, SameRow),
    Ctl(1604, u"Video bitrate", FeedsRule),
    Ctl(1606, nullptr, SameRow),
    Ctl(1623, u"Horizontal resolution", FeedsRule),
    Ctl(1624, nullptr, SameRow),
    Ctl(1285, u"Vertical resolution", FeedsRule),
    Ctl(1326, nullptr, SameRow),
    Ctl(1233, u"Audio format", FeedsRule),
    Ctl(1331, nullptr, SameRow),
    Ctl(1235, u"Sampling frequency", FeedsRule),
    Ctl(1332, nullptr, SameRow),
    Ctl(1254, u"Bits per channel", FeedsRule),
    Ctl(1333, nullptr, SameRow),
    Column(),
    Group(0, nullptr),
    Ctl(1237, u"Number of channels", FeedsRule),
    Ctl(1334, nullptr, SameRow),
    Ctl(1605, u"Audio bitrate", FeedsRule),
    Ctl(1607, nullptr, SameRow),
    Ctl(1239, u"Length", FeedsRule),
    Ctl(1335, nullptr, SameRow),
    Ctl(1617, u"Camera", FeedsRule),
    Ctl(1618, nullptr, SameRow),
    Ctl(1627, u"Lens", FeedsRule),
    Ctl(1630, nullptr, SameRow),
    Ctl(1635, u"Aperture", FeedsRule),
    Ctl(1639, nullptr, SameRow),
    Ctl(1636, u"Exposure time", FeedsRule),
    Ctl(1640, nullptr, SameRow),
    Ctl(1637, u"Focal length", FeedsRule),
    Ctl(1641, nullptr, SameRow),
    Ctl(1638, u"ISO speed", FeedsRule),
    Ctl(1642, nullptr, SameRow),
    Ctl(1626, u"Body serial number", FeedsRule),
    Ctl(1629, nullptr, SameRow),
    Ctl(1628, u"Lens serial number", FeedsRule),
    Ctl(1631, nullptr, SameRow),
};

} // namespace

// The page has no handlers or members of its own: everything it shows and stores comes from
// kItems.
CPageMultimediaColumns::CPageMultimediaColumns(CAmOptionPages& pages, QWidget* parent)
    : CAmOptionPage(pages, OptionPage::MultimediaColumns, parent) {
    // Build reads kItems in reading order, so the order of the table is the order on screen.
    Build(kItems);
}
