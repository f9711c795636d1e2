#include "app/core/AmbrelonDoc.h"
#include "app/window/ListingPrinter.h"
#include "app/window/preview/HTMLayoutView.h"
#include "model/Globals.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QObject>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Counts the addresses the desktop would have been asked to open (a browser's setSource slot catches them).
struct UrlSink {
    UrlSink() {
        QObject::connect(&browser, &QTextBrowser::sourceChanged, [this](const QUrl& url) {
            if (!url.isEmpty())
                opened.append(url);
        });
    }
    QTextBrowser browser;
    QList<QUrl> opened;
};

class HtmlFallbackView : public ::testing::Test {
protected:
    void SetUp() override {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink.browser, "setSource");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_sink.browser, "setSource");
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    // An HTML listing of a small folder written by the program (1685 Explorer mode).
    QString WriteListing(bool explorer) {
        WriteFile(m_runner.Home() + QStringLiteral("/folder/alpha.txt"), "a");
        const QString out =
            m_runner.Home() + (explorer ? QStringLiteral("/e.html") : QStringLiteral("/p.html"));
        const ProgramResult run =
            m_runner.Run({QStringLiteral("-c"), QStringLiteral("1413=1"), QStringLiteral("1716=1"),
                          QStringLiteral("1685=%1").arg(explorer ? 1 : 0), QStringLiteral("-l"),
                          m_runner.Home() + QStringLiteral("/folder"), out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return out;
    }
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    ProgramRunner m_runner;
    CAmListingPrinter m_printer;
    UrlSink m_sink;
};

// The view runs no scripts and shows none of their text; standing in for the web preview it shows a link
// to the browser and opens it only when the link is clicked, never on a refresh.
TEST_F(HtmlFallbackView, ShowsNoScriptTextAndOpensTheBrowserOnlyWhenAsked) {
    for (const bool explorer : {false, true}) {
        for (const bool standIn : {false, true}) {
            SCOPED_TRACE(explorer * 10 + standIn);
            const QString listing = WriteListing(explorer);
            CHTMLayoutView view(m_printer);
            view.SetOpenInBrowser(standIn);
            for (int refresh = 0; refresh < 3; ++refresh)
                view.OnUpdate(HINT_AM_SHOW_LISTING, listing);
            const QString text = view.Text();
            for (const char* script : {"function", "jQuery", "var files", "fancytree"})
                EXPECT_FALSE(text.contains(QLatin1String(script))) << script << "\n"
                                                                   << text.left(600).toStdString();
            if (!explorer) {
                EXPECT_TRUE(text.contains(QStringLiteral("alpha"))) << text.left(600).toStdString();
            }
            EXPECT_TRUE(m_sink.opened.isEmpty());
            EXPECT_EQ(text.contains(QStringLiteral("Open the listing in the web browser")), standIn);
            if (standIn) {
                Q_EMIT view.anchorClicked(QUrl::fromLocalFile(listing));
                ASSERT_EQ(m_sink.opened.size(), 1);
                EXPECT_EQ(m_sink.opened.front(), QUrl::fromLocalFile(listing));
                m_sink.opened.clear();
                m_sink.browser.clear();
            }
        }
    }
}

} // namespace
