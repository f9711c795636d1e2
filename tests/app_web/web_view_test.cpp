#include "tests/app/collected_messages.h"

#include "app/core/AmbrelonDoc.h"
#include "app/core/MessageBox.h"
#include "app/window/ListingPrinter.h"
#include "app/window/MainFrame.h"
#include "app/window/webview/AmbrelonView.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The web engine needs its attributes before the application exists, and one application per process.
void StartApplication() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = [] {
        // Root in a container cannot use the engine's sandbox.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

class WebView : public ::testing::Test {
protected:
    void SetUp() override {
        StartApplication();
        SetMessagesToStandardError(true);
        m_pPrinter = std::make_unique<CAmListingPrinter>();
        m_listing = m_dir.path() + QStringLiteral("/AMQ 1 #%.html");
        QFile f(m_listing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                "<p id=\"name\">&lt;script&gt;x&lt;/script&gt; r\xC3\xA9sum\xC3\xA9</p>"
                "<a id=\"web\" href=\"https://example.org/page\">web</a> "
                "<a id=\"file\" href=\"other.html\">file</a> <a id=\"anchor\" href=\"#name\">anchor</a>"
                "<table><tr><td>row00001</td></tr><tr><td>row00002</td></tr></table></body></html>");
    }
    // Loads the listing; false when the engine cannot start here.
    bool Load(CAmbrelonView& view, int hint = HINT_AM_SHOW_LISTING) {
        view.resize(400, 300);
        view.show();
        view.OnUpdate(hint, m_listing);
        return QTest::qWaitFor([&] { return view.IsLoaded(); }, 30000);
    }
    QVariant Run(CAmbrelonView& view, const QString& script) {
        QVariant result;
        bool done = false;
        view.page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            ADD_FAILURE() << "no answer from the script " << script.toStdString();
        return result;
    }

    QTemporaryDir m_dir;
    QString m_listing;
    std::unique_ptr<CAmListingPrinter> m_pPrinter;
};

#define LOAD_OR_SKIP(view)                                                                                   \
    if (!Load(view))                                                                                         \
    GTEST_SKIP() << "QtWebEngine cannot load a page headless here"

// Clicked links go to a stand-in xdg-open on PATH that appends each address it gets to a file, or that
// fails, which is reported with the address.
class WebViewLinks : public WebView {
protected:
    void SetUp() override {
        WebView::SetUp();
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        m_oldPath = qgetenv("PATH");
        const QString bin = m_dir.path() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_oldPath);
        CollectMessages();
    }
    void TearDown() override {
        StopCollectingMessages();
        qputenv("PATH", m_oldPath);
    }
    void SetOpener(const char* script) {
        QFile file(m_dir.path() + QStringLiteral("/bin/xdg-open"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList Opened() const {
        QFile file(m_dir.path() + QStringLiteral("/bin/opened"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QByteArray m_oldPath;
};

TEST_F(WebViewLinks, ClickedLinksGoToTheDesktopAndTheViewStaysOnTheListing) {
    SetOpener("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened\"\n");
    CAmbrelonView view(*m_pPrinter);
    LOAD_OR_SKIP(view);
    const QUrl listing = QUrl::fromLocalFile(m_listing);
    EXPECT_EQ(view.url(), listing);

    Run(view, QStringLiteral("document.getElementById('web').click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Opened().size() == 1; }, 10000));
    EXPECT_EQ(Opened().value(0), QStringLiteral("https://example.org/page"));
    Run(view, QStringLiteral("document.getElementById('file').click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Opened().size() == 2; }, 10000));
    EXPECT_EQ(QUrl(Opened().value(1)), QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/other.html")));
    // An anchor inside the listing only scrolls.
    Run(view, QStringLiteral("document.getElementById('anchor').click()"));
    // A new window is refused; a script's navigation leaves the view on the listing (the engine reports
    // it as a link click, so it goes to the desktop like one).
    Run(view, QStringLiteral(
                  "window.open('https://example.org/new'); location.href = 'https://example.org/moved'"));
    QTest::qWait(500);
    EXPECT_FALSE(Opened().contains(QStringLiteral("https://example.org/new")));
    EXPECT_TRUE(view.url().matches(listing, QUrl::RemoveFragment)) << view.url().toString().toStdString();
    EXPECT_EQ(Run(view, QStringLiteral("document.getElementById('name').textContent")).toString(),
              QStringLiteral("<script>x</script> r\u00E9sum\u00E9"));
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join(u'\n').toStdString();
}

TEST_F(WebViewLinks, AFailingOpenerIsReportedWithTheAddress) {
    SetOpener("#!/bin/sh\nexit 3\n");
    CAmbrelonView view(*m_pPrinter);
    LOAD_OR_SKIP(view);
    Run(view, QStringLiteral("document.getElementById('web').click()"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_messages.isEmpty(); }, 10000));
    EXPECT_TRUE(g_messages[0].contains(QStringLiteral("https://example.org/page")))
        << g_messages[0].toStdString();
    EXPECT_TRUE(g_messages[0].contains(QStringLiteral("xdg-open ended with status 3")))
        << g_messages[0].toStdString();
}

TEST_F(WebView, LocalFilesCannotBeRead) {
    CAmbrelonView view(*m_pPrinter);
    LOAD_OR_SKIP(view);
    const QVariant length =
        Run(view, QStringLiteral("(function(){ try { var x = new XMLHttpRequest();"
                                 " x.open('GET', 'file:///etc/hostname', false); x.send();"
                                 " return x.responseText.length; } catch (e) { return -1; } })()"));
    EXPECT_LE(length.toInt(), 0);
}

TEST_F(WebView, PrintsOnceThePageHasLoaded) {
    // Without a graphics back end the engine's print job never ends and still paints on the printer
    // when the process exits (a crash at exit): run it only where the renderer can draw.
    if (qEnvironmentVariableIsEmpty("AMBRELON_WEB_PRINT_TEST"))
        GTEST_SKIP() << "needs a graphics back end for QtWebEngine's renderer; set AMBRELON_WEB_PRINT_TEST=1";
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdf = m_dir.path() + QStringLiteral("/web.pdf");
    int asked = 0;
    m_pPrinter->SetAskPrinter([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return ++asked, true;
    });
    CAmbrelonView view(*m_pPrinter);
    if (!Load(view, HINT_AM_PRINT_LISTING))
        GTEST_SKIP() << "QtWebEngine cannot load a page headless here";
    if (!QTest::qWaitFor([&] { return asked == 1 && QFile(pdf).size() > 0; }, 40000))
        GTEST_SKIP() << "QtWebEngine did not print here (no graphics back end for its renderer)";
    EXPECT_EQ(view.PendingAction(), 101);
    QProcess tool;
    tool.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(tool.waitForFinished(20000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    // Without a graphics back end the engine ends the job with blank pages (and the view reports it).
    if (text.trimmed().isEmpty())
        GTEST_SKIP() << "QtWebEngine printed blank pages here (no graphics back end for its renderer)";
    EXPECT_TRUE(text.contains(QStringLiteral("row00001")) && text.contains(QStringLiteral("row00002")))
        << text.toStdString();
}

// A print the engine does not finish (no graphics back end for its renderer) ends at its time-out with a
// message made of the text table's texts, so that it follows the language. It runs in a process of its own
// that ends with _Exit: an ordinary exit with the engine's print still under way crashes. Exit status 0:
// the message came from the table; 2: the engine printed here, so there was nothing to report.
TEST_F(WebView, APrintThatDoesNotEndIsReportedWithTheTextTablesTexts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int status = -1;
    EXPECT_EXIT(
        {
            if (Globals().m_columns.empty())
                Globals().InitTextTableAndColumns();
            Globals().m_texts.SetText(IDS_PRINT_FAILED, QStringLiteral("Drucken fehlgeschlagen: %1"));
            Globals().m_texts.SetText(IDS_WEB_PRINT_NOT_DONE, QStringLiteral("Nicht gedruckt."));
            CollectMessages();
            const QString pdf = m_dir.path() + QStringLiteral("/web.pdf");
            m_pPrinter->SetAskPrinter([&](QPrinter& printer, QWidget*) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                return true;
            });
            CAmbrelonView view(*m_pPrinter);
            if (!Load(view, HINT_AM_PRINT_LISTING) ||
                !QTest::qWaitFor([] { return !g_messages.isEmpty(); }, 60000)) {
                std::fprintf(stderr, "no message\n");
                std::_Exit(QFile(pdf).size() > 0 ? 2 : 1);
            }
            std::fprintf(stderr, "%s\n", g_messages.join(u'\n').toUtf8().constData());
            std::_Exit(
                g_messages == QStringList{QStringLiteral("Drucken fehlgeschlagen: Nicht gedruckt.")} ? 0 : 1);
        },
        [&status](int exitStatus) {
            status = WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : -1;
            return status == 0 || status == 2;
        },
        "");
    if (status == 2)
        GTEST_SKIP() << "QtWebEngine printed here: no print failure to report";
}

TEST_F(WebView, TheFramePutsItForHtmlWithTheBrowserBox) {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    bool suppress = false;
    CAmbrelonDoc doc(&suppress, CAmListingPhases());
    CMainFrame frame(doc, false);
    EXPECT_EQ(frame.OutputView()->ViewKind(), CAmOutputView::Kind::RichOutput);
    frame.SetOutputView(OUTPUT_HTML, true);
    EXPECT_EQ(frame.OutputView()->ViewKind(), CAmOutputView::Kind::Web);
    EXPECT_NE(frame.findChild<CAmbrelonView*>(), nullptr);
    // A command-line run's window never makes one.
    CMainFrame batch(doc, true);
    batch.SetOutputView(OUTPUT_HTML, true);
    EXPECT_EQ(batch.OutputView()->ViewKind(), CAmOutputView::Kind::Html);
    EXPECT_EQ(batch.findChild<CAmbrelonView*>(), nullptr);
}

} // namespace
