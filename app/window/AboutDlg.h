#pragma once

#include <QDialog>
#include <QLocale>
#include <QString>

#include <functional>

class QLabel;

// The about box: picture, product title, version line with the build date, maker, and, when the program
// ini gives their addresses, the translation's credit and a link to the home page.
class CAboutDlg : public QDialog {
public:
    // locale: the language's, which writes the build date.
    CAboutDlg(const QString& homePage, const QString& translatorPage, QWidget* parent = nullptr,
              const QLocale& locale = QLocale(QLocale::English));

    // The home-page link opens through opener (which reports its own failures) instead of Qt's services.
    void SetLinkOpener(std::function<void(const QString& address)> opener);

    // "Version 2.32 (13 Dec 2026)" from a date written as the compiler's __DATE__ ("Dec 13 2026", a day
    // below 10 with a leading space): the text table's line and date form, month names of locale.
    static QString VersionLine(const QString& buildDate, const QLocale& locale = QLocale(QLocale::English));
    // The line naming the maker, ending with the year of the build date.
    static QString MakerLine(const QString& buildDate);

private:
    QLabel* m_pLink = nullptr;
};
