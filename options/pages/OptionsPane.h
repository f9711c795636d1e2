#pragma once

#include <QTabWidget>

#include <functional>
#include <memory>

class CAmOptionPage;
class CAmOptionPages;
class CAmOptionState;

// The options pane: a tab for each of the thirteen pages, in a column beside them, each page in a
// scroll area (used only when the pane is smaller than the page); Ctrl+Tab and Ctrl+Shift+Tab select the
// next and the previous tab anywhere in the window. Its size hint holds the largest page.
class CAmOptionsPane : public QTabWidget {
public:
    // optionChanged: the document's notice of a user change (see CAmOptionPages).
    CAmOptionsPane(CAmOptionState& state, std::function<void(int id)> optionChanged,
                   QWidget* parent = nullptr);
    ~CAmOptionsPane() override;

    QSize sizeHint() const override;
    CAmOptionPages& Pages() const { return *m_pPages; }
    // After a configuration load: every page shows the state; nothing reaches the document.
    void Refresh();
    // Selects the next (or previous) tab, wrapping around.
    void CycleTab(bool forward);

private:
    std::unique_ptr<CAmOptionPages> m_pPages;
};
