#pragma once

#include "options/pages/OptionPage.h"

class CAmColumnsListBox;
class QPushButton;

// The Column order page: the display order of the columns and each one's alignment. The list is the
// option's value (1442, "id,alignment|..." in the state); a selection alone changes nothing.
class CPageColumnOrder : public CAmOptionPage {
public:
    explicit CPageColumnOrder(CAmOptionPages& pages, QWidget* parent = nullptr);

    CAmColumnsListBox* List() const { return m_pList; }
    void ShowValues() override;

    void OnSelChange();
    void OnUp();
    void OnDown();
    void OnRestoreDefault();

protected:
    QWidget* CreateCustom(const PageItem& item) override;
    bool OnControlChanged(int id) override;

private:
    void StoreList();

    CAmColumnsListBox* m_pList = nullptr;
    QPushButton* m_pUp = nullptr;
    QPushButton* m_pDown = nullptr;
};
