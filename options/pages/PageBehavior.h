#pragma once

#include "options/pages/OptionPage.h"

// The Behavior page: how the scan treats files, archives, links and depth, the listing written into
// every folder, and folder checksums and lengths.
class CPageBehavior : public CAmOptionPage {
public:
    explicit CPageBehavior(CAmOptionPages& pages, QWidget* parent = nullptr);
};
