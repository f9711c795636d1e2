/*
 * Builds the fixed column catalog. A static table gives each column's name, row kinds, alignment,
 * value type, SQL name and basic flag, and FillColumnCatalog copies it into a vector indexed by
 * column id through the bounds-checked SetColumnInfo. Each column's storage kind starts as its
 * value type. It is then overridden for checksum columns, which become BLOBs of their digest's
 * length, and for Owner and Type, which become references. Callers get a vector of exactly
 * COLUMN_COUNT entries.
 */
#include "model/ColumnCatalog.h"

#include "model/DigestSet.h"

#include <stdexcept>

namespace {

// One catalog entry, with its members in the order of SetColumnInfo's parameters; the 0 and 1
// written in the table convert to the bool fields.
struct CatalogRow {
    int id;
    const char16_t* name;
    bool file;
    bool folder;
    bool isInline;
    // One of the ALIGN_ values.
    int32_t align;
    // One of the ColumnType values; it is also the starting storage kind.
    int32_t type;
    const char16_t* sqlName;
    bool basic;
};

// clang-format off
const CatalogRow kCatalog[] = {
    {0, u"Number", 0, 0, 1, ALIGN_LEFT, CT_INT32, u"Number", 0},
    {1, u"Path", 0, 0, 1, ALIGN_LEFT, CT_TEXT, u"Path", 0},
    {2, u"Name", 1, 1, 0, ALIGN_LEFT, CT_TEXT, u"Name", 1},
    {3, u"Extension", 1, 0, 1, ALIGN_LEFT, CT_TEXT, u"Extension", 1},
    {4, u"Count", 0, 1, 1, ALIGN_LEFT, CT_INT32, u"FileCount", 1},
    {5, u"Size", 1, 1, 0, ALIGN_RIGHT, CT_INT64, u"Size", 1},
    {6, u"Creation date", 1, 1, 0, ALIGN_CENTER, CT_DATE, u"CreationDate", 1},
    {7, u"Last write date", 1, 1, 0, ALIGN_CENTER, CT_DATE, u"LastWriteDate", 1},
    {8, u"Last access date", 1, 1, 0, ALIGN_CENTER, CT_DATE, u"LastAccessDate", 1},
    {9, u"Type", 1, 1, 0, ALIGN_LEFT, CT_TEXT, u"Type", 0},
    {10, u"Attributes", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"Attributes", 1},
    {11, u"Owner", 1, 1, 0, ALIGN_LEFT, CT_TEXT, u"Owner", 0},
    {12, u"File version", 1, 1, 0, ALIGN_LEFT, CT_TEXT, u"ExeFileVersion", 0},
    {13, u"Product version", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"ExeProductVersion", 0},
    {14, u"Product name", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"ExeProductName", 0},
    {15, u"Description", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"ExeDescription", 0},
    {16, u"Copyright", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"ExeCopyright", 0},
    {17, u"Company", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"ExeCompany", 0},
    {18, u"Comments", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"ExeComments", 0},
    {19, u"Language", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"ExeLanguage", 0},
    {20, u"CRC32", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"CRC32", 0},
    {21, u"MD5", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"MD5", 0},
    {22, u"SHA1", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"SHA1", 0},
    {23, u"Title", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocTitle", 0},
    {24, u"Subject", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocSubject", 0},
    {25, u"Author", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocAuthor", 0},
    {26, u"Keywords", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocKeywords", 0},
    {27, u"Comments", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocComments", 0},
    {28, u"Template", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocTemplate", 0},
    {29, u"Last author", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocLastAuthor", 0},
    {30, u"Revision", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocRevision", 0},
    {31, u"Last printed", 1, 0, 0, ALIGN_LEFT, CT_DATE, u"DocLastPrinted", 0},
    {32, u"Created", 1, 0, 0, ALIGN_LEFT, CT_DATE, u"DocCreated", 0},
    {33, u"Last saved", 1, 0, 0, ALIGN_LEFT, CT_DATE, u"DocLastSaved", 0},
    {34, u"Page count", 1, 0, 0, ALIGN_LEFT, CT_INT32, u"DocPageCount", 0},
    {35, u"Word count", 1, 0, 0, ALIGN_LEFT, CT_INT32, u"DocWordCount", 0},
    {36, u"Character count", 1, 0, 0, ALIGN_LEFT, CT_INT32, u"DocCharCount", 0},
    {37, u"Application name", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocAppName", 0},
    {38, u"Category", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocCategory", 0},
    {39, u"Security", 1, 0, 0, ALIGN_LEFT, CT_INT32, u"DocSecurity", 0},
    {40, u"Video format", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MulVideoFormat", 0},
    {41, u"Width", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulWidth", 0},
    {42, u"Height", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulHeight", 0},
    {43, u"BPP", 1, 0, 0, ALIGN_LEFT, CT_INT32, u"MulBPP", 0},
    {44, u"Frames", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulFrames", 0},
    {45, u"Frames/sec", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulFPS", 0},
    {46, u"Audio format", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MulAudioFormat", 0},
    {47, u"Frequency", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulFrequency", 0},
    {48, u"BPC", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulBPC", 0},
    {49, u"Channels", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulChannels", 0},
    {50, u"Length", 1, 1, 0, ALIGN_RIGHT, CT_INT64, u"MulLength", 0},
    {51, u"Track", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MP3Track", 0},
    {52, u"Artist", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MP3Artist", 0},
    {53, u"Album", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MP3Album", 0},
    {54, u"Year", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MP3Year", 0},
    {55, u"Genre", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MP3Genre", 0},
    {56, u"Volume label", 0, 0, 1, ALIGN_LEFT, CT_TEXT, u"VolumeLabel", 0},
    {57, u"Edit time", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"DocEditTime", 0},
    {58, u"Whirlpool", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"Whirlpool", 0},
    {59, u"Drive volume label", 1, 1, 0, ALIGN_LEFT, CT_TEXT, u"DriveVolume", 0},
    {60, u"Manager", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocManager", 0},
    {61, u"Company", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"DocCompany", 0},
    {62, u"Video bitrate", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulVideoRate", 0},
    {63, u"Audio bitrate", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulAudioRate", 0},
    {64, u"File count", 0, 1, 0, ALIGN_RIGHT, CT_INT64, u"TotalFileCount", 1},
    {65, u"Camera", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MulCamera", 0},
    {66, u"Horizontal resolution", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulHorzResolution", 0},
    {67, u"Body serial", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MulBodySerial", 0},
    {68, u"Lens", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MulLens", 0},
    {69, u"Lens serial", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MulLensSerial", 0},
    {70, u"Aperture", 1, 0, 0, ALIGN_RIGHT, CT_TEXT, u"MulAperture", 0},
    {71, u"Exposure", 1, 0, 0, ALIGN_LEFT, CT_TEXT, u"MulExposure", 0},
    {72, u"Focal length", 1, 0, 0, ALIGN_RIGHT, CT_TEXT, u"MulFocalLength", 0},
    {73, u"ISO speed", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulISOSpeed", 0},
    {74, u"SHA2-256", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"SHA2_256", 0},
    {75, u"SHA2-512", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"SHA2_512", 0},
    {76, u"VBR", 1, 0, 1, ALIGN_LEFT, CT_INT32, u"IsVBR", 0},
    {77, u"Folder id", 1, 1, 0, ALIGN_RIGHT, CT_INT64, u"FolderId", 0},
    {78, u"Parent folder id", 1, 1, 0, ALIGN_RIGHT, CT_INT64, u"ParentFolderId", 0},
    {79, u"Folder level", 1, 1, 0, ALIGN_RIGHT, CT_INT32, u"FolderLevel", 0},
    {80, u"SHA3-256", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"SHA3_256", 0},
    {81, u"SHA3-512", 1, 1, 0, ALIGN_CENTER, CT_TEXT, u"SHA3_512", 0},
    {82, u"Vertical resolution", 1, 0, 0, ALIGN_RIGHT, CT_INT32, u"MulVertResolution", 0},
};
// clang-format on

static_assert(std::size(kCatalog) == COLUMN_COUNT);

} // namespace

// Overwrites the nine described attributes of the entry at id and leaves m_nStorage and
// m_strBlobSize as they were, so FillColumnCatalog sets those afterwards.
void SetColumnInfo(std::vector<CColumnInfo>& columns, int id, const QString& name, bool file, bool folder,
                   bool isInline, int32_t align, int32_t type, const QString& sqlName, bool basic) {
    // The check is made against the vector's current size, so the vector must already hold the
    // entry. A negative id throws rather than wrapping to a large index.
    if (id < 0 || static_cast<size_t>(id) >= columns.size())
        throw std::out_of_range("column id out of range");
    CColumnInfo& c = columns[static_cast<size_t>(id)];
    c.m_strName = name;
    c.m_bFile = file;
    c.m_bFolder = folder;
    c.m_bInline = isInline;
    c.m_nAlign = align;
    c.m_nType = type;
    c.m_strSqlName = sqlName;
    c.m_bBasic = basic;
}

// The result depends only on the static tables, so a second call rebuilds the same catalog.
void FillColumnCatalog(std::vector<CColumnInfo>& columns) {
    // Every entry is reset to its defaults first, so a vector that was filled before, or that had
    // another size, ends with exactly COLUMN_COUNT fresh entries.
    columns.assign(COLUMN_COUNT, CColumnInfo{});
    // Rows are placed by their id field, not by their position. An id missing from the table keeps
    // a default entry, and a repeated id keeps the later row.
    for (const CatalogRow& r : kCatalog)
        SetColumnInfo(columns, r.id, QString::fromUtf16(r.name), r.file, r.folder, r.isInline, r.align,
                      r.type, QString::fromUtf16(r.sqlName), r.basic);
    // This must follow the table copy because it reads the types just set, and it must come before
    // the overrides below, which it would otherwise undo.
    for (CColumnInfo& c : columns)
        c.m_nStorage = c.m_nType;
    // Each digest kind maps to its column through kDigestColumns and to its byte length through
    // kDigestLengths. DIGEST_SHA256 gives column 74 with BLOB size "32", and DIGEST_CRC32 gives
    // column 20 with "4".
    for (int k = 0; k < DIGEST_COUNT; ++k) {
        // at() throws if a digest column id lies outside the catalog.
        CColumnInfo& c = columns.at(static_cast<size_t>(kDigestColumns[static_cast<size_t>(k)]));
        c.m_nStorage = STORAGE_BLOB;
        c.m_strBlobSize = QString::number(kDigestLengths[static_cast<size_t>(k)]);
    }
    // Owner and Type hold ids into the Owners and Types tables instead of text.
    columns.at(COL_OWNER).m_nStorage = STORAGE_REFERENCE;
    columns.at(COL_TYPE).m_nStorage = STORAGE_REFERENCE;
}
