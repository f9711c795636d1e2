#include "options/model/OptionCollect.h"

#include "options/model/DocumentOptions.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/model/OptionTable.h"

void CollectOptions(const CAmOptionState& state, CAmListingEngine& engine, CAmDocumentOptions& document) {
    for (const OptionDef& def : OptionTable()) {
        if (def.fill)
            def.fill(engine, document, state, state.CollectedInt(def));
    }
}

void CollectDocumentOptions(const CAmOptionState& state, CAmDocumentOptions& document) {
    static const struct {
        int id;
        int CAmDocumentOptions::*field;
    } kFields[] = {
        {IDC_REMEMBER_SELECTION, &CAmDocumentOptions::m_bRememberSelection},
        {IDC_SAVE_ON_EXIT, &CAmDocumentOptions::m_bSaveOnExit},
        {IDC_AUTO_REFRESH, &CAmDocumentOptions::m_bAutoRefresh},
        {IDC_UPDATE_CHECK, &CAmDocumentOptions::m_bUpdateCheck},
        {IDC_TOOL_TIPS, &CAmDocumentOptions::m_bToolTips},
        {IDC_FOLDER_ICONS, &CAmDocumentOptions::m_bCustomFolderIcons},
    };
    for (const auto& f : kFields) {
        if (const OptionDef* def = FindOption(f.id))
            document.*f.field = state.CollectedInt(*def);
    }
}
