/*
 * Copies the state of the option controls into the listing options and the document options. Each
 * table entry's target names one destination, and Apply writes the control's value there.
 * CollectDocumentOptions fills only the document fields, looking up their controls through
 * FindOption.
 */
#include "options/model/OptionCollect.h"

#include "model/ListingOptions.h"
#include "options/model/DocumentOptions.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionState.h"
#include "options/model/OptionTable.h"

void OptionTarget::Apply(ListingOptions& options, CAmDocumentOptions& doc, const CAmOptionState& state,
                         int id, int value) const {
    // Only the first target set is used, in the order fill, number, text, document, filter number,
    // filter text. The text targets read the control's stored text by id; the others take value.
    if (fill)
        fill(options, doc, state, value);
    else if (number)
        options.*number = value;
    else if (text)
        options.*text = state.Value(id);
    else if (document)
        doc.*document = value;
    else if (filter.number)
        (options.*filter.filter).*filter.number = value;
    else if (filter.text)
        (options.*filter.filter).*filter.text = state.Value(id);
}

void CollectOptions(const CAmOptionState& state, ListingOptions& options, CAmDocumentOptions& document) {
    for (const OptionDef& def : OptionTable()) {
        if (def.fill)
            def.fill.Apply(options, document, state, def.id, state.CollectedInt(def));
    }
}

void CollectDocumentOptions(const CAmOptionState& state, CAmDocumentOptions& document) {
    // Each pair joins a control id to the document field it sets.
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
        // An id the table does not hold leaves its field as it was.
        if (const OptionDef* def = FindOption(f.id))
            document.*f.field = state.CollectedInt(*def);
    }
}
