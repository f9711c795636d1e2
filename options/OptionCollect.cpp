/*
 * Walks the option table in order and lets each entry that has a fill copy its collected value
 * into the engine or the document options.
 */
#include "options/OptionCollect.h"

#include "options/DocumentOptions.h"
#include "options/OptionState.h"
#include "options/OptionTable.h"

void CollectOptions(const CAmOptionState& state, CAmListingEngine& engine, CAmDocumentOptions& document) {
    for (const OptionDef& def : OptionTable()) {
        if (def.fill)
            def.fill(engine, document, state, state.CollectedInt(def));
    }
}
