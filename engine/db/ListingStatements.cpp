/*
 * Builds the SQL text of every statement a listing run prepares, from the column catalog and the
 * run's options, and returns the texts in an array indexed by ListingStatement. Column names
 * always come from the catalog's SQL names, so the texts follow the tables ListingSchema builds
 * from the same catalog. Parameter numbers are fixed per statement and often not consecutive. That
 * lets the writers in RecordStorage bind by number whatever subset of optional assignments the
 * options put into a text. The reading statements ask the select-list builders for exactly the
 * columns their ORDER BY names.
 */
#include "engine/db/ListingStatements.h"

#include "engine/db/ListingSchema.h"
#include "engine/db/SelectLists.h"
#include "model/ColumnCatalog.h"
#include "model/DigestSet.h"

#include <algorithm>

namespace {

// at() throws std::out_of_range for an id outside the catalog instead of reading past it.
const QString& Sql(const std::vector<CColumnInfo>& catalog, int id) {
    return catalog.at(static_cast<size_t>(id)).m_strSqlName;
}

// What the scan writes of a file after its name, in parameter order.
const int kScannedFileColumns[] = {COL_SIZE, COL_CREATION_DATE, COL_LAST_WRITE_DATE, COL_LAST_ACCESS_DATE,
                                   COL_ATTRIBUTES};

// The column list of a scan's file insert. A new row starts listed under its own folder, where the
// level computation leaves most rows.
QString FileInsertColumns(const std::vector<CColumnInfo>& catalog) {
    // Eight columns: FolderId, DisplayFolderId, the name, size, three times and attributes, under
    // the catalog's names. FileRowsAddSql and both single-file writes supply eight values per row
    // in this order.
    QString columns = QLatin1String("(FolderId,DisplayFolderId,") + Sql(catalog, COL_NAME);
    for (int id : kScannedFileColumns)
        columns += QLatin1Char(',') + Sql(catalog, id);
    return columns + QLatin1Char(')');
}

QString FilePropertiesWriteSql(const std::vector<CColumnInfo>& catalog) {
    QString columns;
    QString parameters;
    // The columns are those IsFilePropertyColumn accepts, in catalog order, the same walk
    // BindFileProperties makes. Each parameter number is therefore the column's catalog id: a
    // property column with id 30 is bound at ?30, whatever columns precede it.
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        if (!IsFilePropertyColumn(catalog, id))
            continue;
        // Owner and type are stored as ids into Owners and Types, so their columns are the Id
        // references rather than the texts. The id still goes to the column's own parameter
        // number.
        if (id == COL_OWNER)
            columns += QLatin1String("OwnerId,");
        else if (id == COL_TYPE)
            columns += QLatin1String("TypeId,");
        else
            columns += Sql(catalog, id) + QLatin1Char(',');
        parameters += QLatin1Char('?') + QString::number(id) + QLatin1Char(',');
    }
    // INSERT OR REPLACE replaces a file's whole properties row, so every property is written
    // again, not only the changed ones. The fixed numbers ?83-?86 are bound by BindFileProperties
    // and StoreFileProperties.
    return QLatin1String("INSERT OR REPLACE INTO FileProperties(") + columns +
           QLatin1String("DocCounted,MulCounted,ExeCounted,Id)VALUES(") + parameters +
           QLatin1String("?83,?84,?85,?86);");
}

QString FolderUpdateSql(const std::vector<CColumnInfo>& catalog, const ListingStatementOptions& o) {
    const auto n = [&catalog](int id) { return Sql(catalog, id); };
    // Adds an assignment for a checksum kind only when its column option is on, and an empty
    // string otherwise, so that kind's parameter number is simply absent from the text.
    const auto digest = [&](int kind, const char* parameter) {
        return o.showDigest[static_cast<size_t>(kind)]
                   ? n(kDigestColumns[static_cast<size_t>(kind)]) + QLatin1String(parameter)
                   : QString();
    };
    // The numbers are fixed, and ?2, ?3 and ?10 are not used here. FlushFolder therefore binds
    // each value by the same number whichever optional assignments are present.
    QString s = QLatin1String("UPDATE Folders SET ") + n(COL_COUNT) +
                QLatin1String("=?1,TopDirLength=?4,DirDrawed=?5,FileDrawed=?6,Level=?7,MatchesFilter=?8,") +
                n(COL_SIZE) + QLatin1String("=?9,") + n(COL_CREATION_DATE) + QLatin1String("=?11,") +
                n(COL_LAST_WRITE_DATE) + QLatin1String("=?12,") + n(COL_LAST_ACCESS_DATE) +
                QLatin1String("=?13,");
    if (o.showType)
        s += QLatin1String("TypeId=?14,");
    s += n(COL_ATTRIBUTES) + QLatin1String("=?15,");
    if (o.showOwner)
        s += QLatin1String("OwnerId=?16,");
    s += digest(DIGEST_CRC32, "=?17,");
    s += digest(DIGEST_MD5, "=?18,");
    s += digest(DIGEST_SHA1, "=?19,");
    s += digest(DIGEST_WHIRLPOOL, "=?20,");
    // These are the same four options that make LookupOrInsertVolume find the folder's volume and
    // make FlushFolder bind ?21.
    if (o.showDriveVolume || o.showFileVersion || o.showType || o.showVolumeLabel)
        s += QLatin1String("VolumeId=?21,");
    s += digest(DIGEST_SHA256, "=?22,");
    s += digest(DIGEST_SHA512, "=?23,");
    s += digest(DIGEST_SHA3_256, "=?24,");
    s += digest(DIGEST_SHA3_512, "=?25,");
    // Removes the trailing comma. The text always ends with one, at least after the attributes
    // assignment: "...Attributes=?15," becomes "...Attributes=?15" when no later option is on.
    s.chop(1);
    return s + QLatin1String(" WHERE Id=?26;");
}

QString ChildDigestSelectSql(const std::vector<CColumnInfo>& catalog, const ListingStatementOptions& o) {
    QString d;
    // Both halves of the UNION ALL take the same list d, so their column counts match. With only
    // CRC32 and MD5 enabled, each half selects those two columns, then the subfolder's path or the
    // file's name. The inner join leaves out files without a FileProperties row.
    for (int column : kChildDigestColumns)
        if (o.digestCellEnabled[static_cast<size_t>(DigestKindOfColumn(column))])
            d += Sql(catalog, column) + QLatin1Char(',');
    return QLatin1String("SELECT ") + d + Sql(catalog, COL_PATH) +
           QLatin1String(" FROM Folders WHERE FolderId=?1 UNION ALL SELECT ") + d + Sql(catalog, COL_NAME) +
           QLatin1String(" FROM FileProperties,Files WHERE FileProperties.Id=Files.Id AND FolderId=?1;");
}

} // namespace

// Keys that are "not sorted" add nothing: rows equal in every chosen key are ordered by what follows
// them, never by the order the scan met them in, so that a tree always gives the same listing.
QString FolderOrder(const std::vector<CColumnInfo>& catalog, const ListingStatementOptions& o) {
    QString s;
    // Up to three keys are added, each skipped when not sorted. With one key chosen, the text is
    // that key's expression, a comma and the path column. The path comes last because the
    // FolderPathUnique trigger keeps it unique, which makes the order total.
    for (size_t i = 0; i < 3; ++i)
        if (o.folderSortKeys[i] != kNotSorted)
            s += FolderSortKey(catalog, o.folderSortKeys[i], o.folderDescending[i]) + QLatin1Char(',');
    return s + Sql(catalog, COL_PATH);
}

QString EntryOrder(const std::vector<CColumnInfo>& catalog, const ListingStatementOptions& o, bool byPath,
                   bool textKeys) {
    QString s;
    // IsFolder is 1 for folder rows, so DESC puts them before the files. This happens only with
    // both options on.
    if (o.subdirectoriesInFront && o.subdirectories)
        s = QStringLiteral("IsFolder DESC,");
    for (size_t i = 0; i < 3; ++i)
        if (o.fileSortKeys[i] != kNotSorted)
            s += FileSortKey(catalog, o.fileSortKeys[i], o.fileDescending[i], textKeys) + QLatin1Char(',');
    s += Sql(catalog, COL_NAME); // the whole name, a folder's too
    // Names repeat across folders when entries of several folders are listed together. The
    // collated path of each entry's folder then decides their order.
    if (byPath)
        s += QLatin1String(",PathKey COLLATE MP");
    return s;
}

bool FolderUpdateWritesProperties(const ListingStatementOptions& o) {
    // Must stay in step with the optional assignments of FolderUpdateSql: type, owner, any
    // checksum, and the four options that add VolumeId.
    return o.showType || o.showOwner || o.showDriveVolume || o.showFileVersion || o.showVolumeLabel ||
           std::any_of(o.showDigest.begin(), o.showDigest.end(), [](bool on) { return on; });
}

QString FileRowsAddSql(const std::vector<CColumnInfo>& catalog, int rows) {
    // Row r takes ?(2+6r) to ?(7+6r): rows=2 gives (?1,?1,?2,...,?7),(?1,?1,?8,...,?13), with the
    // folder id filling both FolderId and DisplayFolderId. rows must be at least one, since zero
    // leaves the VALUES list empty.
    QString s =
        QLatin1String("INSERT OR IGNORE INTO Files") + FileInsertColumns(catalog) + QLatin1String("VALUES");
    for (int r = 0; r < rows; ++r) {
        s += r == 0 ? QLatin1String("(?1,?1") : QLatin1String(",(?1,?1");
        for (int k = 0; k < 6; ++k)
            s += QLatin1String(",?") + QString::number(2 + 6 * r + k);
        s += QLatin1Char(')');
    }
    return s + QLatin1Char(';');
}

std::array<QString, STMT_COUNT> ListingStatementTexts(const std::vector<CColumnInfo>& catalog,
                                                      const ListingStatementOptions& o) {
    const auto n = [&catalog](int id) { return Sql(catalog, id); };
    std::array<QString, STMT_COUNT> t;
    const QString fileColumns = QLatin1String("INSERT INTO Files") + FileInsertColumns(catalog);
    QString updates;
    // The upsert's update sets size, the three times and attributes from excluded, leaving the
    // folder and name, which form the conflict key. A changed size or write time here fires the
    // schema's FileChanged trigger, which drops the file's stored properties.
    for (int id : kScannedFileColumns)
        updates += (updates.isEmpty() ? QString() : QStringLiteral(",")) + n(id) +
                   QLatin1String("=excluded.") + n(id);
    // Into a run that started without file rows: a plain insert, which checks the name's uniqueness
    // before it writes (and the folder's foreign key while those checks are on; FlushFile checks the
    // folder itself).
    t[STMT_FILE_ADD] = fileColumns + QLatin1String("VALUES(?1,?1,?2,?3,?4,?5,?6,?7);");
    // Otherwise one statement and one index search per file, a new one or one written by an earlier
    // run. The folder is checked first: without a rollback journal a failed foreign key could not take
    // the written row back.
    t[STMT_FILE_WRITE] = fileColumns +
                         QLatin1String("SELECT ?1,?1,?2,?3,?4,?5,?6,?7 WHERE EXISTS(SELECT 1 FROM Folders "
                                       "WHERE Id=?1)ON CONFLICT(FolderId,") +
                         n(COL_NAME) + QLatin1String(" COLLATE BINARY)DO UPDATE SET ") + updates +
                         QLatin1Char(';');
    t[STMT_FILE_PROPERTIES_WRITE] = FilePropertiesWriteSql(catalog);
    // Finds the file through the (FolderId, name) unique index with COLLATE BINARY. It changes no
    // row when the file has no properties row yet; FlushFile then runs the insert below, which
    // creates a properties row holding only the Id and the checksum.
    t[STMT_CRC32_UPDATE] = QLatin1String("UPDATE FileProperties SET ") + n(COL_CRC32) +
                           QLatin1String("=?1 WHERE Id=(SELECT Id FROM Files WHERE FolderId=?2 AND ") +
                           n(COL_NAME) + QLatin1String("=?3 COLLATE BINARY);");
    t[STMT_CRC32_INSERT] = QLatin1String("INSERT INTO FileProperties(Id,") + n(COL_CRC32) +
                           QLatin1String(")SELECT Id,?1 FROM Files WHERE FolderId=?2 AND ") + n(COL_NAME) +
                           QLatin1String("=?3 COLLATE BINARY;");
    // A path already present is skipped silently by the FolderPathUnique trigger's RAISE(IGNORE),
    // which keeps the existing row and its Id.
    t[STMT_FOLDER_INSERT] =
        QLatin1String("INSERT INTO Folders(") + n(COL_PATH) + QLatin1String(",FolderId)VALUES(?1,?2);");
    t[STMT_FOLDER_UPDATE] = FolderUpdateSql(catalog, o);
    t[STMT_OWNER_SELECT] =
        QLatin1String("SELECT Id FROM Owners WHERE ") + n(COL_OWNER) + QLatin1String("=?1;");
    t[STMT_OWNER_INSERT] =
        QLatin1String("INSERT INTO Owners(") + n(COL_OWNER) + QLatin1String(")VALUES(?1);");
    t[STMT_TYPE_SELECT] = QLatin1String("SELECT Id FROM Types WHERE ") + n(COL_TYPE) + QLatin1String("=?1;");
    t[STMT_TYPE_INSERT] = QLatin1String("INSERT INTO Types(") + n(COL_TYPE) + QLatin1String(")VALUES(?1);");
    t[STMT_VOLUME_SELECT] =
        QLatin1String("SELECT Id FROM Volumes WHERE ") + n(COL_PATH) + QLatin1String("=?1;");
    t[STMT_VOLUME_INSERT] = QLatin1String("INSERT INTO Volumes(") + n(COL_PATH) + QLatin1Char(',') +
                            n(COL_DRIVE_VOLUME) +
                            QLatin1String(",VolumeSerial,FileSystem)VALUES(?1,?2,?3,?4);");
    const QString folderSelect = FolderSelectList(catalog);
    t[STMT_FOLDER_BY_ID] = folderSelect + QLatin1String(" WHERE Folders.Id=?1;");
    t[STMT_FOLDER_BY_PATH] = folderSelect + QLatin1String(" WHERE ") +
                             FolderPathMatch(catalog, QStringLiteral("Folders"), QStringLiteral("?1")) +
                             QLatin1Char(';');
    // Only folders the filter matched are listed.
    t[STMT_FLAT_FOLDERS] = folderSelect + QLatin1String(" WHERE MatchesFilter=1 ORDER BY ") +
                           FolderOrder(catalog, o) + QLatin1Char(';');
    t[STMT_FOLDER_FILES] =
        FileSelectList(catalog, false) + QLatin1String(" WHERE Files.FolderId=?1 ORDER BY Id;");
    // Collects, as bits, which of the file sort keys are the name or the extension. The bits are
    // passed to FileSelectList and FolderRowsAsFilesSelectList as the keys they must deliver.
    unsigned sortKeys = 0;
    for (const int key : o.fileSortKeys)
        sortKeys |= key == COL_NAME ? SORT_KEY_NAME : key == COL_EXTENSION ? SORT_KEY_EXTENSION : 0u;
    // Without grouping every file is listed under its own folder once the levels are computed: its
    // rows are found through the name index, and the display-folder index is only built for grouping.
    const QString filesListedUnder = o.groupFolders ? QStringLiteral(" WHERE Files.DisplayFolderId=?1")
                                                    : QStringLiteral(" WHERE Files.FolderId=?1");
    // Entries of one folder have distinct names; grouped or all together, equal names are ordered by path.
    const unsigned folderKeys = sortKeys | (o.groupFolders ? SORT_KEY_PATH : 0u);
    // Both halves of the union are built with the same keys, so their column lists match. textKeys
    // follows the SORT_KEYS_AS_TEXT bit, so the ORDER BY names the columns the select actually
    // delivered.
    const auto folderEntries = [&](unsigned keys) {
        return FileSelectList(catalog, true, o.outputColumns, keys) + filesListedUnder +
               QLatin1String(" UNION ALL ") + FolderRowsAsFilesSelectList(catalog, o.outputColumns, keys) +
               QLatin1String(" WHERE Folders.DisplayFolderId=?1 ORDER BY ") +
               EntryOrder(catalog, o, o.groupFolders, (keys & SORT_KEYS_AS_TEXT) != 0) + QLatin1Char(';');
    };
    t[STMT_FOLDER_ENTRIES] = folderEntries(folderKeys);
    t[STMT_FEW_FOLDER_ENTRIES] = folderEntries(folderKeys | SORT_KEYS_AS_TEXT);
    // There is no ORDER BY, so the files come first only through the order of the UNION ALL.
    t[STMT_FOLDER_ENTRIES_UNSORTED] = FileSelectList(catalog, true, o.outputColumns) + filesListedUnder +
                                      QLatin1String(" UNION ALL ") +
                                      FolderRowsAsFilesSelectList(catalog, o.outputColumns) +
                                      QLatin1String(" WHERE Folders.DisplayFolderId=?1;");
    const unsigned allKeys = sortKeys | SORT_KEY_PATH;
    // The file half has no WHERE, so every file is read. Folders without a display folder, the top
    // ones, are left out. The path key is always delivered and ordered by because names repeat
    // across folders.
    t[STMT_ALL_ENTRIES] = FileSelectList(catalog, true, o.outputColumns, allKeys) +
                          QLatin1String(" UNION ALL ") +
                          FolderRowsAsFilesSelectList(catalog, o.outputColumns, allKeys) +
                          QLatin1String(" WHERE Folders.DisplayFolderId NOT NULL ORDER BY ") +
                          EntryOrder(catalog, o, true) + QLatin1Char(';');
    t[STMT_CHILD_DIGESTS] = ChildDigestSelectSql(catalog, o);
    t[STMT_DIR_DRAWED_INCREMENT] = QStringLiteral("UPDATE Folders SET DirDrawed=DirDrawed+1 WHERE Id=?1;");
    t[STMT_FILE_DRAWED_INCREMENT] = QStringLiteral("UPDATE Folders SET FileDrawed=FileDrawed+1 WHERE Id=?1;");
    t[STMT_LEVEL_SELECT] = QStringLiteral("SELECT Level FROM Folders WHERE Id=?1;");
    t[STMT_FILE_PROPERTIES_DELETE] =
        QLatin1String("DELETE FROM FileProperties WHERE Id=(SELECT Id FROM Files WHERE FolderId=?1 AND ") +
        n(COL_NAME) + QLatin1String("=?2 COLLATE BINARY);");
    t[STMT_FILE_DELETE] = QLatin1String("DELETE FROM Files WHERE FolderId=?1 AND ") + n(COL_NAME) +
                          QLatin1String("=?2 COLLATE BINARY;");
    // A folder row whose Size is -1 is not reported.
    t[STMT_FOLDER_EXISTS] = QLatin1String("SELECT Id FROM Folders WHERE ") +
                            FolderPathMatch(catalog, QStringLiteral("Folders"), QStringLiteral("?1")) +
                            QLatin1String(" AND ") + n(COL_SIZE) + QLatin1String(" != -1;");
    t[STMT_FOLDER_ID_EXISTS] = QStringLiteral("SELECT 1 FROM Folders WHERE Id=?1;");
    return t;
}
