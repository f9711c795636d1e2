#include "options/model/OptionCollect.h"

#include "options/model/DocumentOptions.h"
#include "options/model/OptionState.h"
#include "options/model/OptionTable.h"

void CollectOptions(const CAmOptionState& state, CAmListingEngine& engine, CAmDocumentOptions& document) {
    for (const OptionDef& def : OptionTable()) {
        if (def.fill)
            def.fill(engine, document, state, state.CollectedInt(def));
    }
}
