#include "app/core/Language.h"
#include "app/window/AboutDlg.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

namespace {

TEST(AboutDlg, VersionLineFromTheBuildDate) {
    Globals().m_texts.Clear();
    Globals().InitTextTableAndColumns();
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
    // The pattern wants a day of one or two digits not starting with 0, a capitalised three-letter
    // month and a four-digit year. The pattern alone would accept "31 Feb", so the parts are
    // parsed back into a date.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^Version " AM_VERSION " \\(([1-9]\\d?) ([A-Z][a-z]{2}) (\\d{4})\\)$"))
            .match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const QDate date = QLocale::c().toDate(m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3),
                                           QStringLiteral("d MMM yyyy"));
    EXPECT_TRUE(date.isValid());

    // In German: the language's line and date form, German month names.
    CAmLanguage german;
    ASSERT_TRUE(german.LoadWithoutWindow(QStringLiteral(AM_BIN_DIR), QStringLiteral("German")));
    // The date form follows the locale passed in: German puts a period after the day and uses the
    // full month name.
    const QLocale de(QLocale::German);
    EXPECT_EQ(CAboutDlg::VersionLine(QStringLiteral("Dec 13 2026"), de),
              QStringLiteral("Version " AM_VERSION " (13. Dezember 2026)"));
    EXPECT_EQ(CAboutDlg::VersionLine(QStringLiteral("Mar  1 2027"), de),
              QStringLiteral("Version " AM_VERSION " (1. M\u00E4rz 2027)"));
    // Restores the default texts that the German language file replaced.
    Globals().m_texts.Clear();
    Globals().InitTextTableAndColumns();
}

// The title in 14 points; the translation's credit and the blue home-page link only when the program ini
// gives their addresses.
TEST(AboutDlg, ShowsTitleAndTheLinesWhoseAddressIsSet) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    const struct {
        const char* home;
        const char* translator;
    } cases[] = {
        {"", ""},
        {"https://example.org/", ""},
        {"", "https://translator.example.org/"},
        {"https://example.org/?a=1&b=2", "https://translator.example.org/"},
    };
    for (const auto& c : cases) {
        const QString home = QString::fromLatin1(c.home);
        const QString translator = QString::fromLatin1(c.translator);
        SCOPED_TRACE(home.toStdString() + " " + translator.toStdString());
        CAboutDlg about(home, translator);
        QStringList texts;
        int titleSize = 0;
        for (QLabel* label : about.findChildren<QLabel*>()) {
            texts << label->text();
            // The title is found by its text. If no label shows it, titleSize stays 0 and the
            // check below fails.
            if (label->text() == QStringLiteral("Ambrelon v2"))
                titleSize = label->font().pointSize();
            EXPECT_FALSE(label->text().contains(QStringLiteral("ambrelon.example")));
        }
        EXPECT_EQ(titleSize, 14);
        // The translator credit is text 5020, a space and the address. It is present exactly when
        // a translator address is given.
        EXPECT_EQ(texts.contains(Globals().Text(5020) + u' ' + translator), !translator.isEmpty());
        const auto* link = about.findChild<QLabel*>(QStringLiteral("homePage"));
        ASSERT_EQ(link != nullptr, !home.isEmpty());
        if (!link)
            continue;
        EXPECT_TRUE(link->openExternalLinks());
        // The href carries the HTML-escaped address, so in the last case "&" appears as "&amp;".
        EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"") + home.toHtmlEscaped() + u'"'));
        EXPECT_TRUE(link->text().contains(QStringLiteral("color:#0000ff")));
    }
}

// Under German ("Deutsche \u00DCbersetzung") every line of the box is as high as its font, so an umlaut over
// a capital keeps its dots.
TEST(AboutDlg, EveryLineFitsItsFontUnderGerman) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    Globals().m_texts.Clear();
    Globals().InitTextTableAndColumns();
    CAmLanguage german;
    ASSERT_TRUE(german.LoadWithoutWindow(QStringLiteral(AM_BIN_DIR), QStringLiteral("German")));
    // Confirms the German credit really contains Ü; without it the height checks would not test an
    // umlaut.
    ASSERT_TRUE(Globals().Text(5020).contains(QChar(0x00DC))) << Globals().Text(5020).toStdString();
    {
        // The dialog lives in this block so that it is destroyed before the text table is reset.
        CAboutDlg about(QStringLiteral("https://example.org/"),
                        QStringLiteral("https://translator.example.org/"));
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        int lines = 0;
        for (QLabel* label : about.findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue; // the picture
            ++lines;
            const QFontMetrics metrics(label->font());
            SCOPED_TRACE(label->text().toStdString());
            // Each height has four lower bounds: the font's ascent plus descent, the label's own
            // size hint, the box the whole text needs, and the box of Ü alone.
            EXPECT_GE(label->height(), metrics.ascent() + metrics.descent());
            EXPECT_GE(label->height(), label->sizeHint().height());
            // The tallest glyph drawn, the capital with its umlaut, fits the line.
            EXPECT_GE(label->height(), metrics.boundingRect(label->text()).height());
            EXPECT_GE(label->height(), metrics.boundingRect(QChar(0x00DC)).height());
        }
        // With both addresses set, five text labels are expected; the picture is not counted.
        EXPECT_EQ(lines, 5);
    }
    Globals().m_texts.Clear();
    Globals().InitTextTableAndColumns();
}

} // namespace
