#pragma once

#include "options/model/OptionTable.h"

#include <QValidator>

class CAmOptionState;

// The edit of a control that holds only some texts (OptionDef::accepts): a text it cannot hold is not
// typed; an emptied edit may be typed into, and shows the control's value again when it is left.
class CAmOptionValidator : public QValidator {
public:
    CAmOptionValidator(const OptionDef& def, const CAmOptionState& state, QObject* parent);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    OptionAccept m_accepts;
    int m_id;
    const CAmOptionState& m_state;
};
