#pragma once

// Control ids of the program's own dialogs and windows (the option pages' are in options/model/OptionIds.h).
// A control's id is also the id of its text in the text table.
enum DialogControlId : int {
    IDC_OK = 1,
    IDC_CANCEL = 2,
    // Quick configuration name
    IDD_QUICK_CONFIG = 1545,
    IDC_QUICK_CONFIG_TEXT = 1580,
    IDC_QUICK_CONFIG_NAME = 1578,
    IDC_QUICK_CONFIG_OK = 1581,
    IDC_QUICK_CONFIG_CANCEL = 1582,
    // Update
    IDD_UPDATE = 130,
    IDC_UPDATE_INTRO = 1534,
    IDC_UPDATE_CURRENT_LABEL = 1535,
    IDC_UPDATE_CURRENT = 1532,
    IDC_UPDATE_NEW_LABEL = 1536,
    IDC_UPDATE_NEW = 1533,
    IDC_UPDATE_CHANGES_LABEL = 1538,
    IDC_UPDATE_CHANGES = 1576,
    IDC_UPDATE_QUESTION = 1537,
    // The About box's lines that stay as they are in every language: title, version, maker, home page.
    IDC_ABOUT_TITLE = 1001,
    IDC_ABOUT_LINE_1 = 1479,
    IDC_ABOUT_LINE_2 = 1480,
    IDC_ABOUT_LINE_3 = 1481,
    IDC_ABOUT_LINE_4 = 1483,
    IDR_MENU_BAR = 59398,
};
