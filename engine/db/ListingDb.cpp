#include "engine/db/ListingDb.h"

#include "engine/db/ListingSchema.h"
#include "engine/db/PathDisplay.h"
#include "engine/db/SqlFunctions.h"
#include "model/DigestSet.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"
#include "platform/Event.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// A text handed to a collation. SQLite passes it where it lies in its record, at any byte address:
// asking for aligned texts instead would make SQLite copy both texts of every comparison. A text at an
// odd address is copied here before it is read as UTF-16.
class CollatedText {
public:
    CollatedText(int bytes, const void* data) {
        const size_t units = static_cast<size_t>(bytes) / sizeof(char16_t);
        if (reinterpret_cast<uintptr_t>(data) % alignof(char16_t) == 0) {
            m_text = std::u16string_view(static_cast<const char16_t*>(data), units);
            return;
        }
        char16_t* copy = m_small;
        if (units > std::size(m_small)) {
            m_large.resize(units);
            copy = m_large.data();
        }
        std::memcpy(copy, data, units * sizeof(char16_t));
        m_text = std::u16string_view(copy, units);
    }
    CollatedText(const CollatedText&) = delete;
    CollatedText& operator=(const CollatedText&) = delete;

    std::u16string_view View() const { return m_text; }

private:
    std::u16string_view m_text;
    char16_t m_small[128];
    std::u16string m_large;
};

int CollateText(void* context, int aBytes, const void* a, int bBytes, const void* b) {
    return static_cast<const CAmCollations*>(context)->CompareText(CollatedText(aBytes, a).View(),
                                                                   CollatedText(bBytes, b).View());
}

int CollateNaturalText(void* context, int aBytes, const void* a, int bBytes, const void* b) {
    return static_cast<const CAmCollations*>(context)->CompareNaturalText(CollatedText(aBytes, a).View(),
                                                                          CollatedText(bBytes, b).View());
}

int CollatePath(void* context, int aBytes, const void* a, int bBytes, const void* b) {
    return static_cast<const CAmCollations*>(context)->ComparePath(CollatedText(aBytes, a).View(),
                                                                   CollatedText(bBytes, b).View());
}

// Long statements (totals, filters) poll no stop event themselves: SQLite asks here every few
// thousand steps, so a stop ends them however late it comes.
int StopProgress(void* context) {
    return static_cast<const CAmListingDb*>(context)->StopRequested() ? 1 : 0;
}

// SQLite's allocation statistics take a process-wide mutex on every allocation; nothing reads them.
// The setting only takes before SQLite initialises, so it is made before the first connection opens.
void ConfigureSqliteOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

} // namespace

CAmListingDb::CAmListingDb() {
    ConfigureSqliteOnce();
    sqlite3_open_v2("", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_extended_result_codes(m_db, 1);
    // Before the first table exists: texts are stored as UTF-16 in the machine's byte order.
    ExecSql(QStringLiteral("PRAGMA encoding='UTF-16';"));
    ExecSql(QStringLiteral("PRAGMA foreign_keys = ON;"));
    ExecSql(QStringLiteral("PRAGMA journal_mode = OFF;"));
    // 16 KiB pages: a database larger than its cache is spilled and read back in a quarter of the calls of
    // 4 KiB pages, and a page holds a folder's rows more often (64 KiB pages cost more in each insert).
    ExecSql(QStringLiteral("PRAGMA page_size = 16384;"));
    // 28 MiB of pages: a larger database spills to its temporary file (kept in the system's file cache),
    // and the sorters that build indexes and order rows are held to the same amount, so a listing of a
    // million files stays below 100 MB.
    ExecSql(QStringLiteral("PRAGMA cache_size = -28672;"));
}

CAmListingDb::~CAmListingDb() {
    Close();
}

void CAmListingDb::Close() {
    m_nFolderWithRow = 0;
    for (StatementPtr& statement : m_statements)
        statement.reset();
    m_childIdsStatement.reset();
    m_childRowStatement.reset();
    m_folderRowStatement.reset();
    m_depth = 0;
    if (m_db) {
        if (sqlite3_close(m_db) != SQLITE_OK)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    for (auto& list : m_childDigests)
        list.clear();
}

const std::vector<CColumnInfo>& CAmListingDb::Catalog() const {
    return Globals().m_columns;
}

bool CAmListingDb::StopRequested() const {
    return m_stop && m_stop->IsSet();
}

int CAmListingDb::PrepareStatement(StatementPtr& holder, const QString& sql) {
    holder.reset();
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare16_v2(m_db, sql.utf16(), static_cast<int>(sql.size() * 2), &statement, nullptr);
    holder.reset(statement);
    return rc;
}

int CAmListingDb::ExecSql(const QString& sql) {
    StatementPtr statement;
    int rc = PrepareStatement(statement, sql);
    if (rc == SQLITE_OK && statement)
        rc = sqlite3_step(statement.get());
    return rc;
}

void CAmListingDb::SetForeignKeyChecks(bool on) {
    ExecSql(on ? QStringLiteral("PRAGMA foreign_keys = ON;") : QStringLiteral("PRAGMA foreign_keys = OFF;"));
}

bool CAmListingDb::FolderHasRow(int64_t folderId) {
    if (folderId != 0 && folderId == m_nFolderWithRow)
        return true;
    sqlite3_stmt* select = Statement(STMT_FOLDER_ID_EXISTS);
    if (!select || BindInt64(select, 1, folderId) != SQLITE_OK)
        return false;
    const bool found = sqlite3_step(select) == SQLITE_ROW;
    sqlite3_reset(select);
    if (found)
        m_nFolderWithRow = folderId;
    return found;
}

int64_t CAmListingDb::StepInsert(sqlite3_stmt* insert) {
    if (!insert)
        return 0;
    const int rc = sqlite3_step(insert);
    const int64_t id =
        (rc == SQLITE_DONE && sqlite3_changes(m_db) == 1) ? sqlite3_last_insert_rowid(m_db) : 0;
    sqlite3_reset(insert);
    return id;
}

void CAmListingDb::RegisterCollations() {
    void* context = &m_collations;
    sqlite3_create_collation16(m_db, u"MT", SQLITE_UTF16, context, CollateText);
    sqlite3_create_collation16(m_db, u"MNT", SQLITE_UTF16, context, CollateNaturalText);
    sqlite3_create_collation16(m_db, u"MP", SQLITE_UTF16, context, CollatePath);
}

void CAmListingDb::CreateListingSchema(const ListingOptions& options, const CAmEvent* stopEvent) {
    m_nFolderWithRow = 0;
    m_options = &options;
    m_stop = stopEvent;
    sqlite3_progress_handler(m_db, 1000, StopProgress, this);
    m_collations.SetRecognizeNumbers(options.m_bNumericSort != 0);
    RegisterCollations();
    RegisterListingFunctions(m_db, this);
    for (const QString& sql : ListingSchemaStatements(Catalog()))
        ExecSql(sql);
}

void CAmListingDb::SyncNumericSort() {
    const bool numbers = m_options->m_bNumericSort != 0;
    if (numbers == m_collations.RecognizeNumbers())
        return;
    // The stored indexes follow the old order; rebuild those that use the affected collations.
    m_collations.SetRecognizeNumbers(numbers);
    ExecSql(QStringLiteral("REINDEX MT;"));
    ExecSql(QStringLiteral("REINDEX MP;"));
}

ListingStatementOptions CAmListingDb::StatementOptionsOf(const ListingOptions& options) {
    ListingStatementOptions o;
    const auto on = [&options](int id) { return options.m_columnOn.at(static_cast<size_t>(id)) != 0; };
    o.showType = on(COL_TYPE);
    o.showOwner = on(COL_OWNER);
    o.showDriveVolume = on(COL_DRIVE_VOLUME);
    o.showFileVersion = on(COL_FILE_VERSION);
    o.showVolumeLabel = options.m_bVolumeLabelForDrives != 0;
    for (size_t k = 0; k < o.showDigest.size(); ++k) {
        o.showDigest[k] = on(kDigestColumns[k]);
        o.digestCellEnabled[k] = on(kDigestColumns[k]);
    }
    for (size_t i = 0; i < 3; ++i) {
        o.folderSortKeys[i] = options.m_nDirSort[i];
        o.folderDescending[i] = options.m_bDirSortDesc[i] != 0;
        o.fileSortKeys[i] = options.m_nFileSort[i];
        o.fileDescending[i] = options.m_bFileSortDesc[i] != 0;
    }
    o.subdirectories = options.m_bSubdirectories != 0;
    o.subdirectoriesInFront = options.m_bSubdirsFirst != 0;
    o.groupFolders = options.m_bGroupDirs != 0;

    for (size_t id = 0; id < o.outputColumns.size(); ++id)
        o.outputColumns[id] = options.m_columnOn.at(id) != 0;
    for (int key : options.m_nFileSort)
        if (key >= 0 && key < COLUMN_COUNT)
            o.outputColumns[static_cast<size_t>(key)] = true;
    // The bitrate cell shows the VBR flag; stored music tags fill their cells whether shown or not.
    if (on(COL_AUDIO_BITRATE))
        o.outputColumns[COL_VBR] = true;
    if (std::any_of(options.m_storedMusicOn.begin(), options.m_storedMusicOn.end(),
                    [](int32_t v) { return v != 0; }))
        for (int id : {COL_TRACK, COL_ARTIST, COL_ALBUM, COL_YEAR, COL_GENRE})
            o.outputColumns[static_cast<size_t>(id)] = true;
    return o;
}

void CAmListingDb::PrepareListingStatements() {
    ResetChildFolderStatements();
    if (!m_options)
        return;
    SyncNumericSort();
    const ListingStatementOptions statementOptions = StatementOptionsOf(*m_options);
    m_outputColumns = statementOptions.outputColumns;
    const auto texts = ListingStatementTexts(Catalog(), statementOptions);
    for (size_t i = 0; i < texts.size(); ++i)
        PrepareStatement(m_statements[i], texts[i]);
}

void CAmListingDb::ResetChildFolderStatements() {
    m_childIdsStatement.reset();
    m_childRowStatement.reset();
    m_folderRowStatement.reset();
    m_depth = 0;
}

QString CAmListingDb::DisplayedPath(int64_t prefixLength, const QString& path) const {
    const int n = static_cast<int>(std::clamp<int64_t>(prefixLength, 0, path.size()));
    return DisplayPath(m_options ? m_options->m_nPathDisplay : 0, n, path, false);
}
