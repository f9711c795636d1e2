/*
 * Readies a listing engine for scan tests and reads back the folder paths its listing database
 * stored. Tests compare these paths as bytes with the paths of the fixtures on disk.
 */
#include "tests/support/scan_engine_helpers.h"

#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <sqlite3.h>

#include <memory>

void PrepareScanEngine(CAmListingEngine& engine, CAmEvent& stop, FileTime listingTime) {
    // The column catalog is filled once per process; later engines reuse it.
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    engine.m_services.m_hStopEvent = &stop;
    FilterOptions& f = engine.m_settings.m_options.m_fileFilter;
    f.m_nArchive = f.m_nHidden = f.m_nReadOnly = f.m_nCompressed = f.m_nSystem = TRI_IGNORED;
    // The folder filter is copied from the file filter, so it ignores the same attributes.
    engine.m_settings.m_options.m_dirFilter = f;
    engine.m_services.m_pDb = std::make_shared<CAmListingDb>();
    engine.m_services.m_pDb->CreateListingSchema(engine.m_settings.m_options, engine.m_services.m_hStopEvent);
    engine.m_counters.m_ftListingTime = listingTime;
}

std::set<std::string> StoredFolderPaths(CAmListingDb& db) {
    std::set<std::string> paths;
    StatementPtr s;
    db.PrepareStatement(s, QStringLiteral("SELECT Path FROM Folders"));
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        paths.insert(EncodeFileName(ColumnText(s.get(), 0)));
    return paths;
}
