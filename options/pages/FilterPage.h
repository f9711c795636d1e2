#pragma once

#include "options/pages/OptionPage.h"

#include <span>
#include <vector>

// What the file and the directory filter pages share: mask combos whose chosen preset replaces the
// text, date pickers showing local time, and the reset-dates rule (a click on one of the page's filter
// boxes moves the picker of every unticked date filter to the present moment).
class CAmFilterPage : public CAmOptionPage {
public:
    // A date filter: its check box and its picker.
    struct DateFilter {
        int box;
        int picker;
    };

    static constexpr const char* kDateFormat = "yyyy-MM-dd HH:mm:ss";

protected:
    using CAmOptionPage::CAmOptionPage;

    // Called by the page after Build(): sets the pickers' format, lets the mask combos show any text,
    // and names the check boxes whose clicks reset the dates.
    void SetUpFilters(std::span<const int> masks, std::span<const DateFilter> dates,
                      std::span<const int> resetBoxes);
    bool OnControlChanged(int id) override;

private:
    // Every unticked date filter's picker takes the current local date and time.
    void ResetDates();

    std::vector<DateFilter> m_dates;
    std::vector<int> m_resetBoxes;
};
