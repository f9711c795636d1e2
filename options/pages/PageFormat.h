#pragma once

#include "options/pages/OptionPage.h"

// The Format and sorting page: how dates, times, sizes and media lengths are written, and the three
// sort keys of files and of folders. The sort lists hold "Not sorted" and then the catalog's columns of
// their kind, each with its column id as item data; the state keeps the selected index.
class CPageFormat : public CAmOptionPage {
public:
    explicit CPageFormat(CAmOptionPages& pages, QWidget* parent = nullptr);

private:
    void FillSortList(int id, bool files);
};
