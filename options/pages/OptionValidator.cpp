/*
 * Limits an edit to the texts the option's accepts function allows. An empty text is Intermediate,
 * so the user can clear the edit and retype, and fixup puts back the state's current value.
 */
#include "options/pages/OptionValidator.h"

#include "options/model/OptionState.h"

CAmOptionValidator::CAmOptionValidator(const OptionDef& def, const CAmOptionState& state, QObject* parent)
    : QValidator(parent), m_accepts(def.accepts), m_id(def.id), m_state(state) {}

QValidator::State CAmOptionValidator::validate(QString& input, int&) const {
    if (m_accepts(input))
        return Acceptable;
    return input.isEmpty() ? Intermediate : Invalid;
}

void CAmOptionValidator::fixup(QString& input) const {
    input = m_state.Value(m_id);
}
