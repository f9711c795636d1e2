#pragma once

#include "options/model/OptionTable.h"
#include "options/pages/PageItem.h"

#include <QWidget>

#include <map>
#include <span>
#include <utility>
#include <vector>

class CAmOptionPages;
class CAmOptionState;
class QButtonGroup;
class QGridLayout;
class QVBoxLayout;

// An option page: a view of the option state, built from the table's rows of its page and the page's
// items. Every control carries its id (property "amId", object name "c<id>") and shows the state's
// value; a user change writes the state and goes through CAmOptionPages::OnUserChange, which re-applies
// every page's enabling from the table's rules. The page keeps no value of its own.
class CAmOptionPage : public QWidget {
public:
    CAmOptionPage(CAmOptionPages& pages, OptionPage page, QWidget* parent = nullptr);
    ~CAmOptionPage() override;

    OptionPage Page() const { return m_page; }
    CAmOptionPages& Pages() const { return m_pages; }
    CAmOptionState& State() const;

    // The widget of a control, label, group or button id on this page; null when it has none.
    QWidget* Control(int id) const;
    template <class W> W* ControlAs(int id) const { return dynamic_cast<W*>(Control(id)); }
    // The ids of this page's option controls, in table order.
    const std::vector<int>& ControlIds() const { return m_controlIds; }

    // Shows the state's values; no signal reaches the document.
    virtual void ShowValues();
    // Enables and disables the controls by the table's rules on the state.
    virtual void ApplyEnabling();

protected:
    // Builds the page from its items; pages call it from their constructor.
    void Build(std::span<const PageItem> items);
    // Makes the widget of a Custom item (the page's own, e.g. a list); null for none.
    virtual QWidget* CreateCustom(const PageItem& item);
    // A user change of a control of this page, written into the state, before the pages refresh and
    // the document hears of it. Pages with handlers of their own override it; false ends the change
    // there (no refresh, no notice).
    virtual bool OnControlChanged(int id);
    // For page code that changes an option itself (a browse button filling an edit): the state is
    // written by the caller; this refreshes the pages and notifies the document like a user change.
    void ReportChange(int id);
    // Registers a widget under an id (object name, property, hover help); page code uses it for
    // widgets it makes itself.
    void Register(QWidget* widget, int id);

private:
    struct Cursor;
    QWidget* MakeControl(const OptionDef& def, const PageItem& item);
    void ShowValue(const OptionDef& def, QWidget* widget);
    void Changed(int id);
    QButtonGroup* RadioGroup(int groupFirst);

    CAmOptionPages& m_pages;
    OptionPage m_page;
    std::map<int, QWidget*> m_widgets;
    std::map<int, unsigned> m_flags;
    std::vector<std::pair<QWidget*, int>> m_followers; // labels and buttons enabled by a control's rule
    std::map<int, QButtonGroup*> m_radioGroups;
    std::vector<int> m_controlIds;
};
