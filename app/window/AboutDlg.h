#pragma once

#include <QDialog>
#include <QString>

// The about box: picture, product title, version line with the build date, maker, and, when the program
// ini gives their addresses, the translation's credit and a link to the home page.
class CAboutDlg : public QDialog {
public:
    CAboutDlg(const QString& homePage, const QString& translatorPage, QWidget* parent = nullptr);

    // "Version 2.32 (13 Dec 2026)" from a date written as the compiler's __DATE__ ("Dec 13 2026", a day
    // below 10 with a leading space).
    static QString VersionLine(const QString& buildDate);
    // The line naming the maker, ending with the year of the build date.
    static QString MakerLine(const QString& buildDate);
};
