#include "engine/ListingPhases.h"

#include "engine/ListingDb.h"
#include "engine/ListingEngine.h"
#include "engine/PropertyPasses.h"

// Each step of a real run, as its part of the program provides it. A step not provided yet stays
// empty and is skipped.
CAmListingPhases StandardListingPhases() {
    CAmListingPhases phases;
    phases.createSchema = [](CAmListingEngine& engine) { engine.m_pDb->CreateListingSchema(engine); };
    phases.prepareStatements = [](CAmListingEngine& engine) { engine.m_pDb->PrepareListingStatements(); };
    phases.markStale = [](CAmListingEngine& engine) { engine.m_pDb->MarkAllStale(); };
    phases.deleteStale = [](CAmListingEngine& engine) { engine.m_pDb->DeleteStale(); };
    phases.postProcess = [](CAmListingEngine& engine) {
        CAmListingDb& db = *engine.m_pDb;
        db.FixParentIds();
        engine.m_nDisplayedLevels = static_cast<int32_t>(db.ComputeLevels());
        db.ComputeFolderTotals();
        db.ApplyFolderFilters();
        db.ComputeCounts();
    };
    phases.filePropertyPass = FilePropertyPass;
    phases.folderPropertyPass = FolderPropertyPass;
    phases.mediaLengthTotals = [](CAmListingEngine& engine) { engine.m_pDb->ComputeLengthTotals(); };
    return phases;
}
