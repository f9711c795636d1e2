#pragma once

#include "options/model/OptionTable.h"

#include <functional>
#include <vector>

class CAmOptionPage;
class CAmOptionState;
class QWidget;

// The option pages as one set over one option state: pages reach each other here, and every change
// goes through here. Enabling always comes from the table's rules on the current state, for every page
// after every change, so a control's look and the value collected from the state never disagree.
class CAmOptionPages {
public:
    // optionChanged: the document's notice (1 for a control that feeds a rule, else the control's id).
    CAmOptionPages(CAmOptionState& state, std::function<void(int id)> optionChanged);
    CAmOptionPages(const CAmOptionPages&) = delete;
    CAmOptionPages& operator=(const CAmOptionPages&) = delete;

    CAmOptionState& State() const { return m_state; }
    const std::vector<CAmOptionPage*>& All() const { return m_pages; }
    CAmOptionPage* Page(OptionPage page) const;
    // The widget of an option control, label or button id on any page.
    QWidget* FindControl(int id) const;

    // A user change already written into the state: the values the rules force, then every page's
    // values and enabling, then the document's notice.
    void OnUserChange(int noticeId);
    // After a configuration load or a -c override: every page shows the state with its signals
    // blocked; no run starts and nothing is marked modified.
    void Refresh();

    // Pages add themselves when they are made and leave when destroyed.
    void Add(CAmOptionPage* page);
    void Remove(CAmOptionPage* page);

private:
    CAmOptionState& m_state;
    std::function<void(int)> m_optionChanged;
    std::vector<CAmOptionPage*> m_pages;
};
