#pragma once

#include "options/pages/FilterPage.h"

// The File filters page: name masks, a date window, an age limit, attribute conditions and size limits
// that the scan applies to every file.
class CPageFilters : public CAmFilterPage {
public:
    explicit CPageFilters(CAmOptionPages& pages, QWidget* parent = nullptr);
};
