#pragma once

#include "options/pages/OptionPage.h"

// The Multimedia columns page: picture, video, audio and camera properties.
class CPageMultimediaColumns : public CAmOptionPage {
public:
    explicit CPageMultimediaColumns(CAmOptionPages& pages, QWidget* parent = nullptr);
};
