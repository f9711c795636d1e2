/*
 * Holds the option pages over one state and finds a page or a control by scanning the pages in the
 * order they were added. Every user change takes one path through here: the state's enabling
 * update, then a refresh of every page's values and enabling, then the document's notice.
 */
#include "options/pages/OptionPages.h"

#include "options/model/OptionState.h"
#include "options/pages/OptionPage.h"

#include <algorithm>

CAmOptionPages::CAmOptionPages(CAmOptionState& state, std::function<void(int)> optionChanged)
    : m_state(state), m_optionChanged(std::move(optionChanged)) {}

CAmOptionPage* CAmOptionPages::Page(OptionPage page) const {
    for (CAmOptionPage* p : m_pages) {
        if (p->Page() == page)
            return p;
    }
    return nullptr;
}

QWidget* CAmOptionPages::FindControl(int id) const {
    for (CAmOptionPage* p : m_pages) {
        if (QWidget* w = p->Control(id))
            return w;
    }
    return nullptr;
}

// The enabling update runs here and again inside Refresh. The notice comes last, so the document
// hears of a change only after every page shows it.
void CAmOptionPages::OnUserChange(int noticeId) {
    m_state.UpdateEnabling();
    Refresh();
    if (m_optionChanged)
        m_optionChanged(noticeId);
}

void CAmOptionPages::Refresh() {
    m_state.UpdateEnabling();
    for (CAmOptionPage* p : m_pages) {
        p->ShowValues();
        p->ApplyEnabling();
    }
}

// Adding a page that is already listed does nothing, so it stays listed once.
void CAmOptionPages::Add(CAmOptionPage* page) {
    if (std::find(m_pages.begin(), m_pages.end(), page) == m_pages.end())
        m_pages.push_back(page);
}

void CAmOptionPages::Remove(CAmOptionPage* page) {
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
}
