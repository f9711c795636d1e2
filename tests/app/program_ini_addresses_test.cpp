/*
 * Runs the program with each program ini to write an HTML listing and checks the program line: an
 * https HomePage becomes a link with & and ' escaped in its href, while no ini, a ForumPage alone,
 * an unreadable page or an ftp address leave the plain name.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// The HTML listing's program line names the program, linked to the home page only when the program ini
// gives one.
TEST(ProgramIniAddresses, HtmlListingLinksTheHomePageOnlyWhenSet) {
    const struct {
        const char* ini;
        const char* link; // the program line's link, or null for none
    } cases[] = {
        {"", nullptr},
        {"[Settings]\r\nForumPage=https://forum.example.org/\r\n", nullptr},
        {"[Settings]\r\nHomePage=not a page\r\n", nullptr},
        {"[Settings]\r\nHomePage=ftp://example.org/\r\n", nullptr},
        {"[Settings]\r\nHomePage=https://example.org/a?b=1&c='2'\r\n",
         "<a href=\"https://example.org/a?b=1&amp;c=&#39;2&#39;\">Ambrelon</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ProgramRunner runner;
        // Gives the run its own program folder with this ini.
        ASSERT_TRUE(runner.UseOwnProgramFolder(c.ini));
        WriteFile(runner.Home() + QStringLiteral("/list/a.txt"), "a\n");
        const QString out = runner.Home() + QStringLiteral("/out.html");
        // 1413 HTML, 1519 the program line.
        const ProgramResult r = runner.Run(
            {QStringLiteral("-c"), QStringLiteral("1413=1"), QStringLiteral("-c"), QStringLiteral("1519=1"),
             QStringLiteral("-l"), runner.Home() + QStringLiteral("/list"), out});
        ASSERT_FALSE(r.crashed);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString html = QString::fromUtf8(ReadFile(out));
        // Captures what comes between " by " and the version, which is the name or its link.
        const QRegularExpressionMatch line =
            QRegularExpression(QStringLiteral(" by (.*) v" AM_VERSION "<br />")).match(html);
        ASSERT_TRUE(line.hasMatch()) << html.toStdString();
        EXPECT_EQ(line.captured(1), c.link ? QString::fromUtf8(c.link) : QStringLiteral("Ambrelon"));
        // No address under ambrelon.example appears in the page, whatever the ini says.
        EXPECT_FALSE(html.contains(QStringLiteral("ambrelon.example")));
    }
}

} // namespace
