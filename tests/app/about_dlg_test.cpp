#include "app/window/AboutDlg.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

namespace {

TEST(AboutDlg, VersionLineFromTheBuildDate) {
    struct Case {
        const char* buildDate;
        const char* line;
        const char* maker;
    };
    const Case cases[] = {
        {"Dec 13 2026", "Version " AM_VERSION " (13 Dec 2026)", "Copyright \u00A9 Morvane, 2026"},
        {"Jan  1 2027", "Version " AM_VERSION " (1 Jan 2027)", "Copyright \u00A9 Morvane, 2027"},
        {"Sep  9 2025", "Version " AM_VERSION " (9 Sep 2025)", "Copyright \u00A9 Morvane, 2025"},
        {"Oct 10 2030", "Version " AM_VERSION " (10 Oct 2030)", "Copyright \u00A9 Morvane, 2030"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAboutDlg::VersionLine(QString::fromLatin1(c.buildDate)), QString::fromUtf8(c.line));
        EXPECT_EQ(CAboutDlg::MakerLine(QString::fromLatin1(c.buildDate)), QString::fromUtf8(c.maker));
    }
    // The compiler's own date reads back as a date in the same form.
    const QString line = CAboutDlg::VersionLine(QStringLiteral(__DATE__));
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^Version " AM_VERSION " \\(([1-9]\\d?) ([A-Z][a-z]{2}) (\\d{4})\\)$"))
            .match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const QDate date = QLocale::c().toDate(m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3),
                                           QStringLiteral("d MMM yyyy"));
    EXPECT_TRUE(date.isValid());
}

TEST(AboutDlg, ShowsTitleCreditAndBlueLink) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    CAboutDlg about;
    QStringList texts;
    int titleSize = 0;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
        if (label->text() == QStringLiteral("Ambrelon v2"))
            titleSize = label->font().pointSize();
    }
    EXPECT_EQ(titleSize, 14);
    EXPECT_TRUE(texts.contains(Globals().Text(5020)));
    const auto* link = about.findChild<QLabel*>(QStringLiteral("homePage"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->openExternalLinks());
    EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"") + CAboutDlg::HomePage() + u'"'));
    EXPECT_TRUE(link->text().contains(QStringLiteral("color:#0000ff")));
}

} // namespace
