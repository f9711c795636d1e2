#pragma once

// Program options that the document keeps rather than the listing engine.
struct CAmDocumentOptions {
    int m_bRememberSelection = 0;
    int m_bAutoRefresh = 0;
    int m_bUpdateCheck = 0;
    int m_bToolTips = 0;
    int m_bCustomFolderIcons = 0;
    int m_bSaveOnExit = 0;
};
