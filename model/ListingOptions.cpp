#include "model/ListingOptions.h"

#include "model/DigestSet.h"

namespace {

// clang-format off
const ColumnOptionControl kColumnOptionControls[] = {
    {COL_NUMBER, 1366, 1725}, {COL_PATH, 1388, 1727}, {COL_NAME, 1389, 1315}, {COL_EXTENSION, 1390, 1729},
    {COL_SIZE, 1391, 1336}, {COL_CREATION_DATE, 1392, 0}, {COL_LAST_WRITE_DATE, 1215, 0},
    {COL_LAST_ACCESS_DATE, 1216, 0}, {COL_TYPE, 1224, 1337}, {COL_ATTRIBUTES, 1220, 0}, {COL_OWNER, 1226, 1338},
    {COL_DRIVE_VOLUME, 1563, 1570}, {COL_TOTAL_FILE_COUNT, 1613, 1612},
    {COL_FILE_VERSION, 1217, 1339}, {COL_PRODUCT_VERSION, 1256, 1398}, {COL_PRODUCT_NAME, 1478, 1401},
    {COL_DESCRIPTION, 1221, 1340}, {COL_COPYRIGHT, 1222, 1341}, {COL_COMPANY, 1223, 1342},
    {COL_COMMENTS, 1225, 1343}, {COL_LANGUAGE, 1279, 1344},
    {COL_CRC32, 1218, 0}, {COL_MD5, 1219, 0}, {COL_SHA1, 1280, 0}, {COL_SHA2_256, 1684, 0},
    {COL_SHA2_512, 1683, 0}, {COL_SHA3_256, 1718, 0}, {COL_SHA3_512, 1717, 0}, {COL_WHIRLPOOL, 1548, 0},
    {COL_DOC_TITLE, 1228, 1357}, {COL_DOC_SUBJECT, 1231, 1358}, {COL_DOC_AUTHOR, 1227, 1359},
    {COL_DOC_KEYWORDS, 1232, 1360}, {COL_DOC_COMMENTS, 1268, 1361}, {COL_DOC_TEMPLATE, 1269, 1362},
    {COL_DOC_LAST_AUTHOR, 1270, 1363}, {COL_DOC_REVISION, 1271, 1365}, {COL_DOC_LAST_PRINTED, 1272, 0},
    {COL_DOC_CREATED, 1273, 0}, {COL_DOC_LAST_SAVED, 1274, 0}, {COL_DOC_PAGE_COUNT, 1230, 1369},
    {COL_DOC_WORD_COUNT, 1275, 1370}, {COL_DOC_CHAR_COUNT, 1276, 1371}, {COL_DOC_APP_NAME, 1277, 1372},
    {COL_DOC_CATEGORY, 1229, 1373}, {COL_DOC_SECURITY, 1278, 1374},
    {COL_DOC_EDIT_TIME, 1539, 1602}, {COL_DOC_MANAGER, 1596, 1598}, {COL_DOC_COMPANY, 1593, 1595},
    {COL_TRACK, 1393, 1345}, {COL_ARTIST, 1395, 1348}, {COL_ALBUM, 1259, 1349}, {COL_YEAR, 1260, 0},
    {COL_GENRE, 1261, 1350},
    {COL_VIDEO_FORMAT, 1245, 1375}, {COL_WIDTH, 1283, 1376}, {COL_HEIGHT, 1284, 1377}, {COL_BPP, 1287, 1380},
    {COL_FRAMES, 1241, 1381}, {COL_FPS, 1243, 1382}, {COL_AUDIO_FORMAT, 1233, 1383},
    {COL_FREQUENCY, 1235, 1384}, {COL_BPC, 1254, 1385}, {COL_CHANNELS, 1237, 1386}, {COL_LENGTH, 1239, 1387},
    {COL_VIDEO_BITRATE, 1604, 1608}, {COL_AUDIO_BITRATE, 1605, 1609},
    {COL_CAMERA, 1617, 1619}, {COL_HORZ_RESOLUTION, 1623, 1625}, {COL_VERT_RESOLUTION, 1285, 1378},
    {COL_BODY_SERIAL, 1626, 1632}, {COL_LENS, 1627, 1633}, {COL_LENS_SERIAL, 1628, 1634},
    {COL_APERTURE, 1635, 1643}, {COL_EXPOSURE, 1636, 1644}, {COL_FOCAL_LENGTH, 1637, 1645},
    {COL_ISO_SPEED, 1638, 1646},
};
// clang-format on

} // namespace

std::span<const ColumnOptionControl> ColumnOptionControls() {
    return kColumnOptionControls;
}

bool ListingOptions::AnyChecksumColumn() const {
    for (int column : kDigestColumns)
        if (m_columnOn[static_cast<size_t>(column)])
            return true;
    return false;
}

QString DatePatternForFormat(int dateFormat) {
    switch (dateFormat) {
    case 0:
        return QStringLiteral("%Y-%m-%d");
    case 1:
        return QStringLiteral("%Y-%d-%m");
    case 2:
        return QStringLiteral("%d-%m-%Y");
    case 3:
        return QStringLiteral("%m-%d-%Y");
    default:
        return QString();
    }
}

QString TimePatternForFormat(int timeFormat, QChar decimalSeparator) {
    switch (timeFormat) {
    case 0:
        return QStringLiteral("%H:%M");
    case 1:
        return QStringLiteral("%H:%M:%S");
    case 2:
        return QStringLiteral("%H:%M:%S") + decimalSeparator + QStringLiteral("%s");
    default:
        return QString();
    }
}

int TimeWidthForFormat(int timeFormat) {
    switch (timeFormat) {
    case 0:
        return 5;
    case 1:
        return 8;
    case 2:
        return 12;
    default:
        return 0;
    }
}
