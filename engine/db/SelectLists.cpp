/*
 * Builds the SQL select texts that read file and folder records, and the ORDER BY terms that sort
 * them. Everything comes from the column catalog, whose entries give each column's SQL name and
 * whether it belongs to files, folders or the basic set. The file select and the
 * folder-rows-as-files select emit their columns in the same order, so one row reader can take a
 * row of either, and the readers must follow that order. Optional tails are added only when the
 * read set or the sort-key bits ask for them: looked-up names, extension, volume, read-once flags,
 * level and sort keys. The sort-key functions order by the aliases these tails create.
 */
#include "engine/db/SelectLists.h"

#include "model/ColumnCatalog.h"

#include <algorithm>

namespace {

// at() throws std::out_of_range for an id outside the catalog rather than reading past it.
const QString& Sql(const std::vector<CColumnInfo>& catalog, int id) {
    return catalog.at(static_cast<size_t>(id)).m_strSqlName;
}

// These are the columns the loops below take from the row itself. Volume, extension and level are
// derived from other tables or functions and appended separately, and the folder ids come from the
// fixed head of each select.
bool IsFileRowColumn(const std::vector<CColumnInfo>& catalog, int id) {
    return id != COL_DRIVE_VOLUME && catalog.at(static_cast<size_t>(id)).m_bFile && id != COL_EXTENSION &&
           id != COL_FOLDER_ID && id != COL_PARENT_FOLDER_ID && id != COL_FOLDER_LEVEL;
}

QString Direction(bool descending) {
    return descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
}

// Whether a select made with read delivers the catalog column id (ReadFileRow follows the same rule).
bool IsDelivered(const std::vector<CColumnInfo>& catalog, const ColumnSet& read, int id) {
    return catalog.at(static_cast<size_t>(id)).m_bBasic || read.at(static_cast<size_t>(id));
}

// A sort-key column of a text: its byte key, or with SORT_KEYS_AS_TEXT the text itself.
QString SortKeyOf(const QString& text, unsigned sortKeys) {
    // The leading comma lets the result append straight to a column list. For example, the text
    // fileBase(N) gives ",textKey(fileBase(N))", and with SORT_KEYS_AS_TEXT it gives
    // ",fileBase(N)".
    return (sortKeys & SORT_KEYS_AS_TEXT) ? QLatin1Char(',') + text
                                          : QLatin1String(",textKey(") + text + QLatin1Char(')');
}

} // namespace

// Every column is on, so a select made with this set also gets the read-once flags, whose test
// needs all columns read.
ColumnSet AllColumns() {
    ColumnSet all;
    all.fill(true);
    return all;
}

QString FolderSelectList(const std::vector<CColumnInfo>& catalog) {
    const auto n = [&catalog](int id) { return Sql(catalog, id); };
    // Folders.* comes first, so the table's own columns precede the looked-up ones. The LEFT JOIN
    // keeps folders whose VolumeId matches no Volumes row, with NULL volume columns.
    return QLatin1String("SELECT Folders.*,(SELECT ") + n(COL_OWNER) +
           QLatin1String(" FROM Owners WHERE Id=Folders.OwnerId)") + n(COL_OWNER) + QLatin1Char(',') +
           n(COL_DRIVE_VOLUME) + QLatin1String(",VolumeSerial,FileSystem,(SELECT ") + n(COL_TYPE) +
           QLatin1String(" FROM Types WHERE Id=Folders.TypeId)") + n(COL_TYPE) +
           QLatin1String(",Folders.DisplayFolderId ") + n(COL_PARENT_FOLDER_ID) +
           QLatin1String(",Folders.Level ") + n(COL_FOLDER_LEVEL) + QLatin1String(",Volumes.") + n(COL_PATH) +
           QLatin1String(" VolumeRoot FROM Folders LEFT JOIN Volumes ON Volumes.Id=Folders.VolumeId");
}

QString FileSelectList(const std::vector<CColumnInfo>& catalog, bool withIsFolder, const ColumnSet& read,
                       unsigned sortKeys) {
    const auto n = [&catalog](int id) { return Sql(catalog, id); };
    const auto reads = [&read](int id) { return read.at(static_cast<size_t>(id)); };
    QString s = QStringLiteral("SELECT ");
    // The constant 0 and the CAST give file rows the same leading shape as the "1 IsFolder" rows
    // of FolderRowsAsFilesSelectList.
    s +=
        withIsFolder ? QLatin1String("0 IsFolder,CAST(Files.Id AS INTEGER)Id") : QLatin1String("Files.Id Id");
    s += QLatin1String(",FolderId,DisplayFolderId");
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        if (!IsFileRowColumn(catalog, id) || !IsDelivered(catalog, read, id))
            continue;
        // Owner and type are stored as ids in the row. Their texts follow after the loop only when
        // read asks for them.
        if (id == COL_TYPE)
            s += QLatin1String(",TypeId");
        else if (id == COL_OWNER)
            s += QLatin1String(",OwnerId");
        else
            s += QLatin1Char(',') + n(id);
    }
    if (reads(COL_OWNER))
        s += QLatin1String(",(SELECT ") + n(COL_OWNER) +
             QLatin1String(" FROM Owners WHERE Id=FileProperties.OwnerId)") + n(COL_OWNER);
    if (reads(COL_TYPE))
        s += QLatin1String(",(SELECT ") + n(COL_TYPE) +
             QLatin1String(" FROM Types WHERE Id=FileProperties.TypeId)") + n(COL_TYPE);
    if (reads(COL_EXTENSION))
        s += QLatin1String(",extension(") + n(COL_NAME) + QLatin1Char(')') + n(COL_EXTENSION);
    if (reads(COL_DRIVE_VOLUME))
        s += QLatin1String(",(SELECT ") + n(COL_DRIVE_VOLUME) +
             QLatin1String(" FROM Volumes WHERE Id=(SELECT VolumeId FROM Folders WHERE Id=Files.FolderId))") +
             n(COL_DRIVE_VOLUME);
    // The read-once flags matter to the property pass only, which reads every column.
    if (std::all_of(read.begin(), read.end(), [](bool on) { return on; }))
        s += QLatin1String(",DocCounted,MulCounted,ExeCounted");
    // This column is always present, unlike the tails around it, so its position depends only on
    // which optional tails come before it.
    s += QLatin1String(",Files.DisplayFolderId ") + n(COL_PARENT_FOLDER_ID);
    if (reads(COL_FOLDER_LEVEL))
        s += QLatin1String(",(SELECT Level FROM Folders WHERE Id=Files.DisplayFolderId)") +
             n(COL_FOLDER_LEVEL);
    // NameKey, ExtensionKey and PathKey are the aliases FileSortKey orders by, so sorting on one
    // of them needs its bit here.
    if (sortKeys & SORT_KEY_NAME)
        s += SortKeyOf(QLatin1String("fileBase(") + n(COL_NAME) + QLatin1Char(')'), sortKeys) +
             QLatin1String("NameKey");
    if (sortKeys & SORT_KEY_EXTENSION)
        s += SortKeyOf(QLatin1String("extension(") + n(COL_NAME) + QLatin1Char(')'), sortKeys) +
             QLatin1String("ExtensionKey");
    if (sortKeys & SORT_KEY_PATH)
        s += QLatin1String(",(SELECT ") + n(COL_PATH) +
             QLatin1String(" FROM Folders WHERE Id=Files.FolderId)PathKey");
    // With the LEFT JOIN, a file with no FileProperties row still appears, with its property
    // columns NULL.
    s += QLatin1String(" FROM Files LEFT JOIN FileProperties ON Files.Id=FileProperties.Id");
    return s;
}

QString FolderRowsAsFilesSelectList(const std::vector<CColumnInfo>& catalog, const ColumnSet& read,
                                    unsigned sortKeys) {
    const auto n = [&catalog](int id) { return Sql(catalog, id); };
    const auto reads = [&read](int id) { return read.at(static_cast<size_t>(id)); };
    // The columns follow FileSelectList with withIsFolder, tail by tail, so rows of both selects
    // line up position for position.
    QString s = QStringLiteral("SELECT 1 IsFolder,CAST(Id AS INTEGER)Id,FolderId,DisplayFolderId");
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        if (!IsFileRowColumn(catalog, id) || !IsDelivered(catalog, read, id))
            continue;
        // Columns that folders lack, and the file version, become NULL so that every later column
        // keeps its file-select position.
        if (!catalog.at(static_cast<size_t>(id)).m_bFolder || id == COL_FILE_VERSION)
            s += QLatin1String(",NULL");
        else if (id == COL_OWNER)
            s += QLatin1String(",OwnerId");
        else if (id == COL_TYPE)
            s += QLatin1String(",TypeId");
        else if (id == COL_NAME)
            s += QLatin1String(",fileName(") + n(COL_PATH) + QLatin1String(") ") + n(COL_NAME);
        else
            s += QLatin1Char(',') + n(id);
    }
    if (reads(COL_OWNER))
        s += QLatin1String(",(SELECT ") + n(COL_OWNER) +
             QLatin1String(" FROM Owners WHERE Id=Folders.OwnerId)") + n(COL_OWNER);
    if (reads(COL_TYPE))
        s += QLatin1String(",(SELECT ") + n(COL_TYPE) +
             QLatin1String(" FROM Types WHERE Id=Folders.TypeId)") + n(COL_TYPE);
    if (reads(COL_EXTENSION))
        s += QLatin1String(",NULL ") + n(COL_EXTENSION);
    if (reads(COL_DRIVE_VOLUME))
        s += QLatin1String(",(SELECT ") + n(COL_DRIVE_VOLUME) +
             QLatin1String(" FROM Volumes WHERE Id=Folders.VolumeId)") + n(COL_DRIVE_VOLUME);
    // Three NULLs keep the place of the three read-once flags whenever every column is read.
    if (std::all_of(read.begin(), read.end(), [](bool on) { return on; }))
        s += QLatin1String(",NULL,NULL,NULL");
    s += QLatin1String(",DisplayFolderId ") + n(COL_PARENT_FOLDER_ID);
    // The alias T2 makes Folders.DisplayFolderId inside the subquery name the outer row; without
    // it, the name would resolve to the subquery's own Folders. T3 below does the same.
    if (reads(COL_FOLDER_LEVEL))
        s += QLatin1String(",(SELECT Level FROM Folders T2 WHERE T2.Id=Folders.DisplayFolderId)") +
             n(COL_FOLDER_LEVEL);
    if (sortKeys & SORT_KEY_NAME)
        s += SortKeyOf(QLatin1String("fileName(") + n(COL_PATH) + QLatin1Char(')'), sortKeys) +
             QLatin1String("NameKey");
    if (sortKeys & SORT_KEY_EXTENSION)
        s += QLatin1String(",NULL ExtensionKey");
    // A folder row's PathKey is the path of the Folders row named by its FolderId.
    if (sortKeys & SORT_KEY_PATH)
        s += QLatin1String(",(SELECT ") + n(COL_PATH) +
             QLatin1String(" FROM Folders T3 WHERE T3.Id=Folders.FolderId)PathKey");
    s += QLatin1String(" FROM Folders");
    return s;
}

// Returns one ORDER BY term for the folder select. For example, COL_SIZE with descending gives
// "TotalSize DESC", and kNotSorted ascending gives "Id ASC".
QString FolderSortKey(const std::vector<CColumnInfo>& catalog, int id, bool descending) {
    QString term;
    if (id == kNotSorted)
        term = QStringLiteral("Id");
    else if (id == COL_NAME)
        term = QLatin1String("displayed(TopDirLength,Folders.") + Sql(catalog, COL_PATH) +
               QLatin1String(") COLLATE MP");
    else if (id == COL_SIZE)
        term = QStringLiteral("TotalSize");
    else if (id == COL_FILE_VERSION)
        term = QStringLiteral("VolumeSerial");
    else
        term = Sql(catalog, id);
    return term + Direction(descending);
}

// Name and extension sort on the NameKey and ExtensionKey aliases, which exist only when the
// select was built with the matching SORT_KEY bits. With textKeys, these keys are compared under
// the MT collation.
QString FileSortKey(const std::vector<CColumnInfo>& catalog, int id, bool descending, bool textKeys) {
    QString term;
    if (id == kNotSorted)
        term = QStringLiteral("Id");
    else if (id == COL_NAME)
        // The order of the name without extension under MT.
        term = textKeys ? QStringLiteral("NameKey COLLATE MT") : QStringLiteral("NameKey");
    else if (id == COL_EXTENSION)
        term = textKeys ? QStringLiteral("ExtensionKey COLLATE MT") : QStringLiteral("ExtensionKey");
    else
        term = Sql(catalog, id);
    return term + Direction(descending);
}
