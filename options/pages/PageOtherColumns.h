#pragma once

#include "options/pages/OptionPage.h"

// The Other columns page: version information of executables and the checksums.
class CPageOtherColumns : public CAmOptionPage {
public:
    explicit CPageOtherColumns(CAmOptionPages& pages, QWidget* parent = nullptr);
};
