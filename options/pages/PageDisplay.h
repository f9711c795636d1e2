#pragma once

#include "options/pages/OptionPage.h"

// The Display page: which rows a listing has, how folders, paths and numbers are shown, and what the
// header holds.
class CPageDisplay : public CAmOptionPage {
public:
    explicit CPageDisplay(CAmOptionPages& pages, QWidget* parent = nullptr);
};
