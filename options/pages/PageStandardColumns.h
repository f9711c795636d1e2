#pragma once

#include "options/pages/OptionPage.h"

// The Standard columns page: a box per column, and the width of the columns that have one.
class CPageStandardColumns : public CAmOptionPage {
public:
    explicit CPageStandardColumns(CAmOptionPages& pages, QWidget* parent = nullptr);
};
