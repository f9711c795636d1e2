#include "engine/db/ListingSchema.h"

#include "model/ColumnCatalog.h"

namespace {

const QString& Sql(const std::vector<CColumnInfo>& catalog, int id) {
    return catalog.at(static_cast<size_t>(id)).m_strSqlName;
}

QString BlobColumn(const std::vector<CColumnInfo>& catalog, int id) {
    return Sql(catalog, id) + QLatin1String(" BLOB(") + catalog.at(static_cast<size_t>(id)).m_strBlobSize +
           QLatin1String("),");
}

} // namespace

bool IsFilePropertyColumn(const std::vector<CColumnInfo>& catalog, int id) {
    const CColumnInfo& info = catalog.at(static_cast<size_t>(id));
    return id != COL_DRIVE_VOLUME && info.m_bFile && id != COL_EXTENSION && id != COL_FOLDER_ID &&
           id != COL_PARENT_FOLDER_ID && id != COL_FOLDER_LEVEL && !info.m_bBasic;
}

QString FilePropertiesColumnDefinitions(const std::vector<CColumnInfo>& catalog) {
    QString text;
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        if (!IsFilePropertyColumn(catalog, id))
            continue;
        const CColumnInfo& info = catalog.at(static_cast<size_t>(id));
        text += info.m_strSqlName;
        switch (info.m_nStorage) {
        case CT_TEXT:
            text += (id == COL_FILE_VERSION || id == COL_PRODUCT_VERSION) ? QLatin1String(" TEXT COLLATE MNT")
                                                                          : QLatin1String(" TEXT COLLATE MT");
            break;
        case CT_INT32:
            text += QLatin1String(" NUMERIC(4)");
            break;
        case CT_INT64:
        case CT_DATE:
            text += QLatin1String(" NUMERIC(8)");
            break;
        case 4:
            text += QLatin1String(" REAL");
            break;
        case STORAGE_BLOB:
            text += QLatin1String(" BLOB(") + info.m_strBlobSize + QLatin1Char(')');
            break;
        case STORAGE_REFERENCE:
            text += QLatin1String("Id INTEGER REFERENCES ") + info.m_strSqlName + QLatin1String("s(Id)");
            break;
        default:
            break;
        }
        text += QLatin1Char(',');
    }
    return text;
}

QString FolderPathMatch(const std::vector<CColumnInfo>& catalog, const QString& table, const QString& path) {
    const QString column = table + QLatin1Char('.') + Sql(catalog, COL_PATH);
    return QLatin1String("pathHash(") + column + QLatin1String(")=pathHash(") + path +
           QLatin1String(") AND ") + column + QLatin1String(" COLLATE BINARY=") + path;
}

QString FileDisplayFolderIndexStatement() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS FILEDISPARID ON Files(DisplayFolderId);");
}

QString FolderParentIndexStatement() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS PARID ON Folders(FolderId);");
}

QString FolderDisplayFolderIndexStatement() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS DISPARID ON Folders(DisplayFolderId);");
}

QStringList ListingSchemaStatements(const std::vector<CColumnInfo>& catalog) {
    const auto n = [&catalog](int id) { return Sql(catalog, id); };
    QStringList s;
    s << QStringLiteral("DROP TABLE IF EXISTS FileProperties;")
      << QStringLiteral("DROP TABLE IF EXISTS Files;") << QStringLiteral("DROP TABLE IF EXISTS Folders;")
      << QStringLiteral("DROP TABLE IF EXISTS Owners;") << QStringLiteral("DROP TABLE IF EXISTS Types;")
      << QStringLiteral("DROP TABLE IF EXISTS Volumes;")
      << QStringLiteral("DROP TABLE IF EXISTS StaleSizes;");
    s << QLatin1String("CREATE TABLE Owners(Id INTEGER PRIMARY KEY,") + n(COL_OWNER) +
             QLatin1String(" TEXT COLLATE MT UNIQUE ON CONFLICT IGNORE);");
    s << QLatin1String("CREATE TABLE Types(Id INTEGER PRIMARY KEY,") + n(COL_TYPE) +
             QLatin1String(" TEXT COLLATE MT UNIQUE ON CONFLICT IGNORE);");
    s << QLatin1String("CREATE TABLE Volumes(Id INTEGER PRIMARY KEY,") + n(COL_PATH) +
             QLatin1String(" TEXT COLLATE MT UNIQUE ON CONFLICT IGNORE,") + n(COL_DRIVE_VOLUME) +
             QLatin1String(" TEXT COLLATE MT,VolumeSerial TEXT COLLATE MT,FileSystem TEXT COLLATE MT);");
    // The path is unique, but a clashing insert is skipped instead of replacing the row: a replace would
    // delete a folder that files still refer to. MP calls two paths equal only when they are identical.
    // Paths are found through an index of their hashes, not of the texts: a key of a deep folder's path
    // would fill overflow pages and be compared whole at every step of every insert. A lookup names the
    // hash and the path (COLLATE BINARY), which settles a collision. No listing is ordered by this index.
    s << QLatin1String(
             "CREATE TABLE Folders(Id INTEGER PRIMARY KEY,FolderId INTEGER,DisplayFolderId INTEGER,") +
             n(COL_PATH) + QLatin1String(" TEXT COLLATE MP,") + n(COL_COUNT) + QLatin1String(" NUMERIC(4),") +
             n(COL_TOTAL_FILE_COUNT) +
             QLatin1String(" NUMERIC(8),DirCount NUMERIC(4),TopDirLength NUMERIC(4),DirDrawed NUMERIC(4),"
                           "FileDrawed NUMERIC(4),Level NUMERIC(4),MatchesFilter NUMERIC(1),") +
             n(COL_SIZE) + QLatin1String(" NUMERIC(8),TotalSize NUMERIC(8),") + n(COL_CREATION_DATE) +
             QLatin1String(" NUMERIC(8),") + n(COL_LAST_WRITE_DATE) + QLatin1String(" NUMERIC(8),") +
             n(COL_LAST_ACCESS_DATE) + QLatin1String(" NUMERIC(8),TypeId INTEGER REFERENCES Types(Id),") +
             n(COL_ATTRIBUTES) + QLatin1String(" TEXT,OwnerId INTEGER REFERENCES Owners(Id),") +
             BlobColumn(catalog, COL_CRC32) + BlobColumn(catalog, COL_MD5) + BlobColumn(catalog, COL_SHA1) +
             BlobColumn(catalog, COL_WHIRLPOOL) + QLatin1String("VolumeId INTEGER REFERENCES Volumes(Id),") +
             BlobColumn(catalog, COL_SHA2_256) + BlobColumn(catalog, COL_SHA2_512) +
             BlobColumn(catalog, COL_SHA3_256) + BlobColumn(catalog, COL_SHA3_512) + n(COL_LENGTH) +
             QLatin1String(" NUMERIC(8),TotalLength NUMERIC(8));");
    s << QLatin1String("CREATE INDEX FOLDERPATH ON Folders(pathHash(") + n(COL_PATH) + QLatin1String("));");
    s << QLatin1String("CREATE TRIGGER FolderPathUnique BEFORE INSERT ON Folders WHEN EXISTS(SELECT 1 FROM "
                       "Folders WHERE ") +
             FolderPathMatch(catalog, QLatin1String("Folders"), QLatin1String("NEW.") + n(COL_PATH)) +
             QLatin1String(") BEGIN SELECT RAISE(IGNORE); END;");
    s << FolderDisplayFolderIndexStatement();
    s << FolderParentIndexStatement();
    s << QLatin1String("CREATE TABLE FileProperties(Id INTEGER PRIMARY KEY,") +
             FilePropertiesColumnDefinitions(catalog) + QLatin1String("DocCounted,MulCounted,ExeCounted);");
    // The names of one folder are unique byte for byte: MT calls two names equal only when they are
    // identical, so the binary index makes the same rows unique without a collator call per step.
    // Lookups by name say COLLATE BINARY to use it.
    s << QLatin1String("CREATE TABLE Files(Id INTEGER PRIMARY KEY,FolderId INTEGER REFERENCES Folders(Id),"
                       "DisplayFolderId INTEGER,") +
             n(COL_NAME) + QLatin1String(" TEXT COLLATE MT,") + n(COL_SIZE) + QLatin1String(" NUMERIC(8),") +
             n(COL_CREATION_DATE) + QLatin1String(" NUMERIC(8),") + n(COL_LAST_WRITE_DATE) +
             QLatin1String(" NUMERIC(8),") + n(COL_LAST_ACCESS_DATE) + QLatin1String(" NUMERIC(8),") +
             n(COL_ATTRIBUTES) + QLatin1String(" TEXT,UNIQUE(FolderId,") + n(COL_NAME) +
             QLatin1String(" COLLATE BINARY));");
    s << FileDisplayFolderIndexStatement();
    // A file whose size or modification time changed since its properties were read gets them read
    // again: its stored properties and read-once flags go with the change. Marking a file stale sets its
    // size to -1, so the size it had is kept aside for the comparison when the scan writes it again.
    const QString size = n(COL_SIZE);
    const QString written = n(COL_LAST_WRITE_DATE);
    s << QStringLiteral("CREATE TABLE StaleSizes(Id INTEGER PRIMARY KEY,Size NUMERIC(8));");
    s << QLatin1String("CREATE TRIGGER FileMarkedStale AFTER UPDATE OF ") + size +
             QLatin1String(" ON Files WHEN NEW.") + size + QLatin1String("=-1 AND OLD.") + size +
             QLatin1String("<>-1 BEGIN INSERT OR REPLACE INTO StaleSizes VALUES(NEW.Id,OLD.") + size +
             QLatin1String("); END;");
    s << QLatin1String("CREATE TRIGGER FileChanged AFTER UPDATE OF ") + size + QLatin1Char(',') + written +
             QLatin1String(" ON Files WHEN NEW.") + size + QLatin1String("<>-1 AND (OLD.") + written +
             QLatin1String(" IS NOT NEW.") + written + QLatin1String(" OR (CASE WHEN OLD.") + size +
             QLatin1String("=-1 THEN (SELECT Size FROM StaleSizes WHERE Id=NEW.Id) ELSE OLD.") + size +
             QLatin1String(" END) IS NOT NEW.") + size +
             QLatin1String(") BEGIN DELETE FROM FileProperties WHERE Id=NEW.Id; END;");
    s << QStringLiteral("CREATE TRIGGER FileDeleted AFTER DELETE ON Files BEGIN DELETE FROM StaleSizes WHERE "
                        "Id=OLD.Id; END;");
    return s;
}
