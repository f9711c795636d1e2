#pragma once

#include "options/pages/OptionPage.h"

// The Document columns page: document properties and music tags, five of them hidden.
class CPageDocumentColumns : public CAmOptionPage {
public:
    explicit CPageDocumentColumns(CAmOptionPages& pages, QWidget* parent = nullptr);
};
