/*
 * Fills the engine's phase table with lambdas that call the database, scan, property and output
 * parts of the engine. Most database phases run inside a scoped transaction on the listing
 * database's connection, so each phase groups its statements into one transaction. The walk also
 * turns foreign-key checks off and defers index building until the scan is over. The output phases
 * are OutputFactory's functions, apart from createOutput, which also decides when earlier output
 * problems are cleared.
 */
#include "listing/StandardPhases.h"

#include "engine/db/ListingDb.h"
#include "engine/db/ScopedTransaction.h"
#include "engine/properties/PropertyPasses.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/RowBuilder.h"
#include "engine/run/ListingEngine.h"
#include "engine/scan/DirectoryScan.h"
#include "listing/OutputFactory.h"

// Each step of a real run, as its part of the program provides it. A step not provided yet stays
// empty and is skipped.
CAmListingPhases StandardListingPhases() {
    CAmListingPhases phases;
    phases.createSchema = [](CAmListingEngine& engine) {
        engine.m_services.m_pDb->CreateListingSchema(engine.m_settings.m_options,
                                                     engine.m_services.m_hStopEvent);
    };
    phases.prepareStatements = [](CAmListingEngine& engine) {
        engine.m_services.m_pDb->PrepareListingStatements();
    };
    phases.checkOutput = CheckOutput;
    phases.markStale = [](CAmListingEngine& engine) { engine.m_services.m_pDb->MarkAllStale(); };
    phases.walkSelection = [](CAmListingEngine& engine) {
        CAmListingDb& db = *engine.m_services.m_pDb;
        // The scan's writes check their folders themselves; the checks come back on after its commit.
        struct ForeignKeyChecksOff {
            explicit ForeignKeyChecksOff(CAmListingDb& d) : db(d) { db.SetForeignKeyChecks(false); }
            ~ForeignKeyChecksOff() { db.SetForeignKeyChecks(true); }
            CAmListingDb& db;
        } foreignKeysOff(db);
        // The guard is declared before the transaction and so is destroyed after it; the checks
        // come back only once the transaction has ended.
        CAmScopedTransaction transaction(db.Connection());
        db.DeferIndexes();
        bool scanned = false;
        try {
            scanned = ScanSelection(engine.m_settings, engine.m_services, engine.m_counters);
        } catch (...) {
            // The deferred indexes are built on both paths, so a scan that throws does not leave
            // the tables without them; the exception then goes on to the caller.
            db.BuildDeferredIndexes();
            throw;
        }
        db.BuildDeferredIndexes();
        return scanned;
    };
    phases.deleteStale = [](CAmListingEngine& engine) { engine.m_services.m_pDb->DeleteStale(); };
    phases.postProcess = [](CAmListingEngine& engine) {
        CAmListingDb& db = *engine.m_services.m_pDb;
        CAmScopedTransaction transaction(db.Connection());
        db.FixParentIds();
        engine.m_row.m_nDisplayedLevels = static_cast<int32_t>(db.ComputeLevels());
        db.ComputeFolderTotals();
        db.ApplyFolderFilters();
        const CAmListingDb::ListingCounts counts = db.ComputeCounts();
        engine.m_counters.m_nFoldersTotal = counts.folders;
        engine.m_counters.m_nFilesTotal = counts.files;
        engine.m_counters.m_nBytesTotal = counts.bytes;
    };
    phases.filePropertyPass = [](CAmListingEngine& engine) {
        CAmScopedTransaction transaction(engine.m_services.m_pDb->Connection());
        FilePropertyPass(engine.m_settings, engine.m_services, engine.m_counters);
    };
    phases.folderPropertyPass = [](CAmListingEngine& engine) {
        CAmScopedTransaction transaction(engine.m_services.m_pDb->Connection());
        FolderPropertyPass(engine.m_settings, engine.m_services, engine.m_counters);
    };
    phases.mediaLengthTotals = [](CAmListingEngine& engine) {
        CAmScopedTransaction transaction(engine.m_services.m_pDb->Connection());
        engine.m_services.m_pDb->ComputeLengthTotals();
    };
    phases.buildSummary = [](CAmListingEngine& engine) {
        // The totals passed here are the ones postProcess stored in the counters, so this phase
        // depends on postProcess having run.
        BuildSummary(engine.m_counters, engine.m_settings.m_options, engine.m_services.m_problems,
                     engine.m_counters.m_nFoldersTotal, engine.m_counters.m_nFilesTotal,
                     engine.m_counters.m_nBytesTotal);
    };
    phases.createOutput = [](CAmListingEngine& engine, const QString& path, bool addExtension) {
        // The first output pass of a run starts with no problems of its own.
        if (engine.m_row.m_bMeasuringPass || !engine.m_settings.m_options.m_bAutoColumnWidths)
            engine.m_output.m_outputProblems.clear();
        return CreateOutput(engine, path, addExtension);
    };
    // The output's reads (one statement per folder) share one transaction too.
    phases.generateListing = [](CAmListingEngine& engine) {
        // Without a database, the transaction is given a null connection rather than the phase
        // being skipped.
        CAmScopedTransaction transaction(engine.m_services.m_pDb ? engine.m_services.m_pDb->Connection()
                                                                 : nullptr);
        return GenerateListing(engine.OutputPass());
    };
    phases.closeOutput = CloseOutput;
    return phases;
}
