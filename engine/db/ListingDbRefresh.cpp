#include "engine/db/ListingDb.h"

#include "engine/db/FolderSubtreeSums.h"
#include "engine/db/ListingSchema.h"
#include "model/ColumnCatalog.h"
#include "model/ListingOptions.h"

#include <sqlite3.h>

namespace {

const QString& Sql(const std::vector<CColumnInfo>& catalog, int id) {
    return catalog.at(static_cast<size_t>(id)).m_strSqlName;
}

QString Number(int64_t value) {
    return QString::number(value);
}
QString Number(uint64_t value) {
    return QString::number(value);
}
QString Number(uint32_t value) {
    return QString::number(value);
}

// A size bound of the folder filter: the value in its unit, in bytes.
uint64_t SizeBound(int32_t value, int32_t unit) {
    const int shift = (unit >= 0 && unit <= 3) ? unit * 10 : 0;
    return static_cast<uint64_t>(static_cast<int64_t>(value)) << shift;
}

} // namespace

void CAmListingDb::MarkAllStale() {
    const QString size = Sql(Catalog(), COL_SIZE);
    m_nFolderWithRow = 0;
    ExecSql(QLatin1String("UPDATE Folders SET ") + size + QLatin1String("=-1;"));
    m_bFoldersStartedEmpty = sqlite3_changes(m_db) == 0;
    ExecSql(QLatin1String("UPDATE Files SET ") + size + QLatin1String("=-1;"));
    m_bFilesStartedEmpty = sqlite3_changes(m_db) == 0;
}

void CAmListingDb::DeferIndexes() {
    if (m_bFilesStartedEmpty) {
        ExecSql(QStringLiteral("DROP INDEX IF EXISTS FILEDISPARID;"));
        ExecSql(QStringLiteral("DROP INDEX IF EXISTS PARID;"));
        ExecSql(QStringLiteral("DROP INDEX IF EXISTS DISPARID;"));
    }
}

void CAmListingDb::BuildDeferredIndexes() {
    // Only grouping lists files under a folder other than their own; otherwise the files of a folder
    // are found through their folder's name index (the reading statements say FolderId then).
    if (m_options && m_options->m_bGroupDirs != 0)
        ExecSql(FileDisplayFolderIndexStatement());
}

void CAmListingDb::DeleteStale() {
    m_nFolderWithRow = 0;
    const QString size = Sql(Catalog(), COL_SIZE);
    // Without a stale folder a file is stale by its own mark only: no folder lookup for each file row.
    bool staleFolders = true;
    StatementPtr probe;
    if (PrepareStatement(probe, QLatin1String("SELECT 1 FROM Folders WHERE ") + size +
                                    QLatin1String("=-1 LIMIT 1;")) == SQLITE_OK &&
        probe)
        staleFolders = sqlite3_step(probe.get()) == SQLITE_ROW;
    probe.reset();
    const QString inStaleFolder =
        QLatin1String("FolderId IN (SELECT Id FROM Folders WHERE ") + size + QLatin1String("=-1)");
    QString staleFiles =
        staleFolders ? size + QLatin1String("=-1 OR ") + inStaleFolder : size + QLatin1String("=-1");
    // A run that started without file rows wrote every row there is, none with a stale mark: only the
    // files of stale folders go, found through the folder index instead of a read of every row.
    if (m_bFilesStartedEmpty)
        staleFiles = staleFolders ? inStaleFolder : QString();
    if (!staleFiles.isEmpty()) {
        ExecSql(QLatin1String("DELETE FROM FileProperties WHERE Id IN (SELECT Id FROM Files WHERE ") +
                staleFiles + QLatin1String(");"));
        ExecSql(QLatin1String("DELETE FROM Files WHERE ") + staleFiles + QLatin1Char(';'));
    }
    ExecSql(QLatin1String("DELETE FROM Folders WHERE ") + size + QLatin1String("=-1;"));
}

bool CAmListingDb::IsFolderListed(const QString& path) {
    sqlite3_stmt* select = Statement(STMT_FOLDER_EXISTS);
    if (!select)
        return false;
    BindText(select, 1, path);
    const bool found = sqlite3_step(select) == SQLITE_ROW;
    sqlite3_reset(select);
    return found;
}

void CAmListingDb::FixParentIds() {
    const QString path = Sql(Catalog(), COL_PATH);
    // A run that started without folder rows wrote the parent of every folder it entered from its parent;
    // the others are found by path. Rows of an earlier run may point to a parent that is gone.
    const QString unlinked = m_bFoldersStartedEmpty ? QStringLiteral(" WHERE FolderId ISNULL") : QString();
    ExecSql(QLatin1String("UPDATE Folders SET FolderId=(SELECT T2.Id FROM Folders T2 WHERE ") +
            FolderPathMatch(Catalog(), QStringLiteral("T2"),
                            QLatin1String("filePath(Folders.") + path + QLatin1Char(')')) +
            QLatin1Char(')') + unlinked + QLatin1Char(';'));
    ExecSql(FolderParentIndexStatement()); // once the parents are set
}

uint32_t CAmListingDb::ComputeLevels() {
    if (StopRequested())
        return 0;
    const bool grouping = m_options && m_options->m_bGroupDirs != 0;
    const QString group = Number(m_options ? static_cast<uint32_t>(m_options->m_nGroupDirsLevel) : 0u);

    // One walk down from the top folders numbers every level. Each folder carries its ancestor of the
    // grouping level (itself at that level): grouping lists the folders below the level after the next
    // and the files below the level itself under that ancestor.
    const QString displayFolder = grouping
                                      ? QLatin1String("CASE WHEN Tree.Level>") + group +
                                            QLatin1String(" THEN Tree.GroupFolder ELSE Tree.FolderId END")
                                      : QStringLiteral("Tree.FolderId");
    const int numbered =
        ExecSql(QLatin1String("WITH RECURSIVE Tree(Id,FolderId,Level,GroupFolder) AS (SELECT Id,NULL,0,CASE "
                              "WHEN 0=") +
                group +
                QLatin1String(" THEN Id END FROM Folders WHERE FolderId ISNULL UNION ALL SELECT "
                              "F.Id,F.FolderId,Tree.Level+1,CASE WHEN Tree.Level+1=") +
                group +
                QLatin1String(" THEN F.Id ELSE Tree.GroupFolder END FROM Folders F,Tree WHERE "
                              "F.FolderId=Tree.Id) UPDATE Folders SET Level=Tree.Level,DisplayFolderId=") +
                displayFolder + QLatin1String(" FROM Tree WHERE Folders.Id=Tree.Id;"));
    const bool topFolders = numbered == SQLITE_DONE && sqlite3_changes(m_db) != 0;
    ExecSql(FolderDisplayFolderIndexStatement()); // once the display folders are set
    if (!topFolders)
        return 0; // no top folder, or the numbering failed

    // Rows that already hold the value are left alone: rewriting them would rewrite their index entries.
    if (grouping) {
        const QString listedUnder = QLatin1String("(CASE WHEN F.Level>") + group +
                                    QLatin1String(" THEN F.DisplayFolderId ELSE F.Id END)");
        ExecSql(QLatin1String("UPDATE Files SET DisplayFolderId=") + listedUnder +
                QLatin1String(" FROM Folders F WHERE F.Id=Files.FolderId AND Files.DisplayFolderId IS NOT ") +
                listedUnder + QLatin1Char(';'));
    } else if (!m_bFilesStartedEmpty) {
        // Every file row of a run that started without any was written under its own folder already.
        ExecSql(QStringLiteral(
            "UPDATE Files SET DisplayFolderId=FolderId WHERE DisplayFolderId IS NOT FolderId;"));
    }

    StatementPtr deepest;
    if (PrepareStatement(deepest, QStringLiteral("SELECT max(Level) FROM Folders;")) != SQLITE_OK ||
        sqlite3_step(deepest.get()) != SQLITE_ROW)
        return 0;
    return static_cast<uint32_t>(sqlite3_column_int64(deepest.get(), 0)) + 1;
}

void CAmListingDb::ComputeFolderTotals() {
    SumFolderSubtrees(*this, {{Sql(Catalog(), COL_SIZE), QStringLiteral("TotalSize")},
                              {Sql(Catalog(), COL_COUNT), Sql(Catalog(), COL_TOTAL_FILE_COUNT)}});
}

void CAmListingDb::ApplyFolderFilters() {
    if (!m_options)
        return;
    const ListingOptions& o = *m_options;
    const FilterOptions& f = o.m_dirFilter;
    const QString hide = QStringLiteral("UPDATE Folders SET MatchesFilter=0 WHERE ");
    if (o.m_bHideEmptyDirs)
        ExecSql(hide + Sql(Catalog(), o.m_bHideEmptyParentDirs ? COL_COUNT : COL_TOTAL_FILE_COUNT) +
                QLatin1String("=0;"));
    if (o.m_bLimitDisplayLevel)
        ExecSql(hide + QLatin1String("Level>") + Number(int64_t{o.m_nDisplayLevel}) + QLatin1Char(';'));

    const QString sizeColumn = f.m_bTotalSize ? QStringLiteral("TotalSize") : Sql(Catalog(), COL_SIZE);
    if (f.m_bSizeMore)
        ExecSql(hide + sizeColumn + QLatin1String("<=") + Number(SizeBound(f.m_nSizeMore, f.m_nSizeUnit)) +
                QLatin1Char(';'));
    if (f.m_bSizeLess)
        ExecSql(hide + sizeColumn + QLatin1String(">=") + Number(SizeBound(f.m_nSizeLess, f.m_nSizeUnit)) +
                QLatin1Char(';'));

    const QString countColumn = Sql(Catalog(), f.m_bTotalCount ? COL_TOTAL_FILE_COUNT : COL_COUNT);
    if (f.m_bCountMore)
        ExecSql(hide + countColumn + QLatin1String("<=") + Number(int64_t{f.m_nCountMore}) +
                QLatin1Char(';'));
    if (f.m_bCountLess)
        ExecSql(hide + countColumn + QLatin1String(">=") + Number(int64_t{f.m_nCountLess}) +
                QLatin1Char(';'));
}

CAmListingDb::ListingCounts CAmListingDb::ComputeCounts() {
    ListingCounts counts;
    StatementPtr statement;
    if (PrepareStatement(statement, QStringLiteral("SELECT count(*) FROM Folders WHERE MatchesFilter=1;")) ==
            SQLITE_OK &&
        sqlite3_step(statement.get()) == SQLITE_ROW)
        counts.folders = static_cast<uint32_t>(sqlite3_column_int64(statement.get(), 0));
    if (PrepareStatement(statement,
                         QLatin1String("SELECT count(*),satSum(Files.") + Sql(Catalog(), COL_SIZE) +
                             QLatin1String(") FROM Folders,Files WHERE Files.DisplayFolderId=Folders.Id "
                                           "AND MatchesFilter=1;")) == SQLITE_OK &&
        sqlite3_step(statement.get()) == SQLITE_ROW) {
        counts.files = static_cast<uint32_t>(sqlite3_column_int64(statement.get(), 0));
        counts.bytes = static_cast<uint64_t>(sqlite3_column_int64(statement.get(), 1));
    }
    statement.reset();
    ExecSql(QStringLiteral(
        "UPDATE Folders SET DirCount=(SELECT count(*) FROM Folders T2 WHERE T2.MatchesFilter=1 AND "
        "T2.DisplayFolderId=Folders.Id);"));
    return counts;
}

// Lengths are milliseconds summed in 64 bits: a music library passes 2^32 ms (49 days) easily.
void CAmListingDb::ComputeLengthTotals() {
    const QString length = Sql(Catalog(), COL_LENGTH);
    ExecSql(QLatin1String("UPDATE Folders SET ") + length + QLatin1String("=0,TotalLength=0;"));
    if (!m_options || !m_options->m_bDirLengths)
        return;
    // Without grouping each file is listed under its own folder: the name index finds them.
    const QString listedUnder =
        m_options->m_bGroupDirs != 0 ? QStringLiteral("DisplayFolderId") : QStringLiteral("FolderId");
    ExecSql(QLatin1String("UPDATE Folders SET ") + length + QLatin1String("=(SELECT satSum(FileProperties.") +
            length + QLatin1String(") FROM FileProperties,Files WHERE Files.") + listedUnder +
            QLatin1String("=Folders.Id AND Files.Id=FileProperties.Id GROUP BY Files.") + listedUnder +
            QLatin1String(") WHERE MatchesFilter=1;"));
    SumFolderSubtrees(*this, {{length, QStringLiteral("TotalLength")}});
}
