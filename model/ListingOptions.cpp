/*
 * Holds the width-control table of the column option pages, plus queries and format lookups
 * derived from ListingOptions. The queries say whether checksums are needed and whether creation
 * or access times are used by columns, sorting or filters. The lookups give the date and time
 * patterns and widths for the format drop-down indices. The table is a static array read through a
 * span, and every function here only reads what it is given.
 */
#include "model/ListingOptions.h"

#include "model/DigestSet.h"

namespace {

// clang-format off
const ColumnOptionControl kColumnOptionControls[] = {
    {COL_NUMBER, 1725}, {COL_PATH, 1727}, {COL_NAME, 1315}, {COL_EXTENSION, 1729},
    {COL_SIZE, 1336}, {COL_CREATION_DATE, 0}, {COL_LAST_WRITE_DATE, 0},
    {COL_LAST_ACCESS_DATE, 0}, {COL_TYPE, 1337}, {COL_ATTRIBUTES, 0}, {COL_OWNER, 1338},
    {COL_DRIVE_VOLUME, 1570}, {COL_TOTAL_FILE_COUNT, 1612},
    {COL_FILE_VERSION, 1339}, {COL_PRODUCT_VERSION, 1398}, {COL_PRODUCT_NAME, 1401},
    {COL_DESCRIPTION, 1340}, {COL_COPYRIGHT, 1341}, {COL_COMPANY, 1342},
    {COL_COMMENTS, 1343}, {COL_LANGUAGE, 1344},
    {COL_CRC32, 0}, {COL_MD5, 0}, {COL_SHA1, 0}, {COL_SHA2_256, 0},
    {COL_SHA2_512, 0}, {COL_SHA3_256, 0}, {COL_SHA3_512, 0}, {COL_WHIRLPOOL, 0},
    {COL_DOC_TITLE, 1357}, {COL_DOC_SUBJECT, 1358}, {COL_DOC_AUTHOR, 1359},
    {COL_DOC_KEYWORDS, 1360}, {COL_DOC_COMMENTS, 1361}, {COL_DOC_TEMPLATE, 1362},
    {COL_DOC_LAST_AUTHOR, 1363}, {COL_DOC_REVISION, 1365}, {COL_DOC_LAST_PRINTED, 0},
    {COL_DOC_CREATED, 0}, {COL_DOC_LAST_SAVED, 0}, {COL_DOC_PAGE_COUNT, 1369},
    {COL_DOC_WORD_COUNT, 1370}, {COL_DOC_CHAR_COUNT, 1371}, {COL_DOC_APP_NAME, 1372},
    {COL_DOC_CATEGORY, 1373}, {COL_DOC_SECURITY, 1374},
    {COL_DOC_EDIT_TIME, 1602}, {COL_DOC_MANAGER, 1598}, {COL_DOC_COMPANY, 1595},
    {COL_TRACK, 1345}, {COL_ARTIST, 1348}, {COL_ALBUM, 1349}, {COL_YEAR, 0},
    {COL_GENRE, 1350},
    {COL_VIDEO_FORMAT, 1375}, {COL_WIDTH, 1376}, {COL_HEIGHT, 1377}, {COL_BPP, 1380},
    {COL_FRAMES, 1381}, {COL_FPS, 1382}, {COL_AUDIO_FORMAT, 1383},
    {COL_FREQUENCY, 1384}, {COL_BPC, 1385}, {COL_CHANNELS, 1386}, {COL_LENGTH, 1387},
    {COL_VIDEO_BITRATE, 1608}, {COL_AUDIO_BITRATE, 1609},
    {COL_CAMERA, 1619}, {COL_HORZ_RESOLUTION, 1625}, {COL_VERT_RESOLUTION, 1378},
    {COL_BODY_SERIAL, 1632}, {COL_LENS, 1633}, {COL_LENS_SERIAL, 1634},
    {COL_APERTURE, 1643}, {COL_EXPOSURE, 1644}, {COL_FOCAL_LENGTH, 1645},
    {COL_ISO_SPEED, 1646},
};
// clang-format on

} // namespace

// The span views the static array, so it stays valid for the whole program and keeps the table's
// order.
std::span<const ColumnOptionControl> ColumnOptionControls() {
    return kColumnOptionControls;
}

bool ListingOptions::AnyChecksumColumn() const {
    // Any nonzero enable flag counts, and the ids in kDigestColumns index m_columnOn directly.
    for (int column : kDigestColumns)
        if (m_columnOn[static_cast<size_t>(column)])
            return true;
    return false;
}

bool ListingOptions::UsesCreationOrAccessTimes() const {
    const auto isTime = [](int32_t column) {
        return column == COL_CREATION_DATE || column == COL_LAST_ACCESS_DATE;
    };
    if (m_columnOn[COL_CREATION_DATE] || m_columnOn[COL_LAST_ACCESS_DATE])
        return true;
    // Both sort arrays have three slots, so one index walks the file and directory sort keys
    // together; a slot counts if it names either time column.
    for (size_t i = 0; i < m_nFileSort.size(); ++i) {
        if (isTime(m_nFileSort[i]) || isTime(m_nDirSort[i]))
            return true;
    }
    // Date kinds 0 (creation) and 2 (last access).
    const auto filtersByTime = [](const FilterOptions& f) {
        // Any of the four date tests switched on counts unless the date kind is 1, last write;
        // e.g. m_bOlderThan 1 with kind 2 gives true, and with kind 1 gives false.
        return (f.m_bAfter || f.m_bBefore || f.m_bOlderThan || f.m_bNewerThan) && f.m_nDateKind != 1;
    };
    return filtersByTime(m_fileFilter) || filtersByTime(m_dirFilter);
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
        // The decimal separator joins the seconds and the fraction: ',' gives "%H:%M:%S,%s".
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
        // 12 is the eight characters of "HH:MM:SS" plus the separator and three more for the
        // fraction.
        return 12;
    default:
        return 0;
    }
}
