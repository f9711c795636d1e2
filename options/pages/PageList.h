#pragma once

#include "options/model/OptionTable.h"

#include <vector>

class CAmOptionPage;
class CAmOptionPages;

// The thirteen tabs of the options pane in their order: the page, the tab title and the page's maker
// (null: the tab stays empty).
struct PageEntry {
    OptionPage page;
    const char16_t* title;
    CAmOptionPage* (*make)(CAmOptionPages& pages);
};

template <class Page> CAmOptionPage* MakePage(CAmOptionPages& pages) {
    return new Page(pages);
}

const std::vector<PageEntry>& PageEntries();
