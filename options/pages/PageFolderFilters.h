#pragma once

#include "options/pages/FilterPage.h"

// The Directory filters page: the file filters' twin for the folder rows of a listing, with file count
// limits and the choice between a folder's own and its total size and file count.
class CPageFolderFilters : public CAmFilterPage {
public:
    explicit CPageFolderFilters(CAmOptionPages& pages, QWidget* parent = nullptr);
};
