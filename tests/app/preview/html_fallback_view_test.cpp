/*
 * Drives CHTMLayoutView, the HTML preview that shows a listing as text, over listings the program
 * writes when run through ProgramRunner. SetUp puts a shell script named xdg-open at the front of
 * PATH; it appends each argument it receives as a line to a file beside it, so Opened() shows what
 * the view asked the system opener to show. Each test writes its listing, passes it to the view
 * with HINT_AM_SHOW_LISTING, then clicks links or emits anchorClicked and reads that record.
 * TearDown puts PATH back.
 */
#include "app/core/AmbrelonDoc.h"
#include "app/window/ListingPrinter.h"
#include "app/window/preview/HTMLayoutView.h"
#include "model/Globals.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

class HtmlFallbackView : public ::testing::Test {
protected:
    void SetUp() override {
        // The column tables are process-wide, so they are built once and reused by every later
        // test in the same run.
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        // A stand-in xdg-open first on PATH: it notes the addresses it is given, or fails with status 3.
        m_oldPath = qgetenv("PATH");
        // The bin folder must exist before SetOpener writes into it; $0 in the script is its own
        // path, so the record lands in xdg-open.args next to it.
        QDir().mkpath(m_runner.Home() + QStringLiteral("/bin"));
        SetOpener("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n");
        // Prepending makes this xdg-open win over any system one; the old value is kept so
        // TearDown can restore it for later tests.
        qputenv("PATH", QFile::encodeName(m_runner.Home() + QStringLiteral("/bin")) + ':' + m_oldPath);
    }
    void TearDown() override { qputenv("PATH", m_oldPath); }
    QString Opener() const { return m_runner.Home() + QStringLiteral("/bin/xdg-open"); }
    void SetOpener(const QByteArray& script) {
        QFile file(Opener());
        // A failed ASSERT here only leaves this helper, so the calling test goes on without the
        // script.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        // Without the owner's execute bit the shell could not run the script; the permissions are
        // set after the write and close, once the file exists.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList Opened() const {
        // One entry per argument ever passed, in call order; SkipEmptyParts drops the empty piece
        // after the final newline.
        return QString::fromUtf8(ReadFile(Opener() + QStringLiteral(".args")))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // An HTML listing of a small folder written by the program (1685 Explorer mode).
    QString WriteListing(bool explorer) {
        WriteFile(m_runner.Home() + QStringLiteral("/folder/alpha.txt"), "a");
        // Separate names keep the two modes' listings from overwriting each other within one test.
        const QString out =
            m_runner.Home() + (explorer ? QStringLiteral("/e.html") : QStringLiteral("/p.html"));
        const ProgramResult run =
            m_runner.Run({QStringLiteral("-c"), QStringLiteral("1413=1"), QStringLiteral("1716=1"),
                          QStringLiteral("1685=%1").arg(explorer ? 1 : 0), QStringLiteral("-l"),
                          m_runner.Home() + QStringLiteral("/folder"), out});
        // EXPECT rather than ASSERT, so the path is returned even when the run failed and the
        // later checks show what is missing.
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return out;
    }
    // QApplication keeps a reference to argc and uses argv, so these are declared, and therefore
    // built, before m_app and outlive it.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    ProgramRunner m_runner;
    CAmListingPrinter m_printer;
    QByteArray m_oldPath;
};

// The view runs no scripts and shows none of their text; standing in for the web preview it shows a link
// to the browser and opens it only when the link is clicked, never on a refresh.
TEST_F(HtmlFallbackView, ShowsNoScriptTextAndOpensTheBrowserOnlyWhenAsked) {
    for (const bool explorer : {false, true}) {
        for (const bool standIn : {false, true}) {
            // The trace values 0, 1, 10 and 11 tell the four combinations apart.
            SCOPED_TRACE(explorer * 10 + standIn);
            const QString listing = WriteListing(explorer);
            CHTMLayoutView view(m_printer);
            view.SetOpenInBrowser(standIn);
            // Three refreshes of the same listing; the Opened() check below proves none of them
            // started the opener.
            for (int refresh = 0; refresh < 3; ++refresh)
                view.OnUpdate(HINT_AM_SHOW_LISTING, listing);
            const QString text = view.Text();
            for (const char* script : {"function", "jQuery", "var files", "fancytree"})
                EXPECT_FALSE(text.contains(QLatin1String(script))) << script << "\n"
                                                                   << text.left(600).toStdString();
            if (!explorer) {
                EXPECT_TRUE(text.contains(QStringLiteral("alpha"))) << text.left(600).toStdString();
            }
            EXPECT_TRUE(Opened().isEmpty());
            EXPECT_EQ(text.contains(QStringLiteral("Open the listing in the web browser")), standIn);
            if (standIn) {
                // Emitting the signal directly takes the place of a mouse click on the link.
                Q_EMIT view.anchorClicked(QUrl::fromLocalFile(listing));
                // The opener runs as its own process, so the record is polled for up to 5 seconds
                // while events are processed.
                ASSERT_TRUE(QTest::qWaitFor([this] { return !Opened().isEmpty(); }, 5000));
                EXPECT_EQ(Opened(), QStringList{QUrl::fromLocalFile(listing).toString()});
                // Clearing the record lets the next combination start from no opens.
                QFile::remove(Opener() + QStringLiteral(".args"));
            }
        }
    }
}

// A link of the listing opens the very file it stands for, also where only the bytes that are not UTF-8
// tell names apart: the opener gets the file's address with those bytes percent-encoded.
TEST_F(HtmlFallbackView, LinksOpenTheFilesOfNamesThatAreNotUtf8) {
    const QString folder = m_runner.Home() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The three names differ only in the bytes after n; each is created with O_EXCL, so a second
    // file with the same bytes would fail the ASSERT.
    const std::string names[] = {"n\xFF", "n\xFE", "n\xEF\xBF\xBD"};
    for (const std::string& name : names) {
        // The name is joined from raw bytes and opened with the POSIX call, so those bytes reach
        // the file system unchanged instead of passing through a QString.
        const int fd = ::open((QFile::encodeName(folder) + '/' + name.c_str()).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString listing = m_runner.Home() + QStringLiteral("/links.html");
    const ProgramResult run =
        m_runner.Run({QStringLiteral("-c"), QStringLiteral("1413=1"), QStringLiteral("-c"),
                      QStringLiteral("1416=1"), QStringLiteral("-l"), folder, listing});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    CHTMLayoutView view(m_printer);
    view.OnUpdate(HINT_AM_SHOW_LISTING, listing);
    // Shown at a fixed size so cursorRect gives real viewport positions for the clicks.
    view.resize(800, 600);
    view.show();
    // Each link clicked where it shows.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref().isEmpty())
                continue;
            QTextCursor cursor(view.document());
            // One past the fragment's start puts the cursor inside the link and not on its left
            // boundary, which may belong to the text before.
            cursor.setPosition(it.fragment().position() + 1);
            view.setTextCursor(cursor);
            // Scrolls the link into the viewport so the click's point lands on it.
            view.ensureCursorVisible();
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(cursor).center());
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return Opened().size() == 3; }, 5000))
        << Opened().join(u' ').toStdString();
    // FullyEncoded percent-encodes the folder part in the same way the file names are expected to
    // be encoded.
    const QString address = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    QStringList expected = {address + QStringLiteral("/n%FF"), address + QStringLiteral("/n%FE"),
                            address + QStringLiteral("/n%EF%BF%BD")};
    QStringList opened = Opened();
    // The listing's link order need not follow creation order, so both lists are sorted before
    // they are compared.
    expected.sort();
    opened.sort();
    EXPECT_EQ(opened.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

// A browser that cannot be started is reported with the address, not passed over in silence.
TEST_F(HtmlFallbackView, AFailingOpenerIsReported) {
    // Replaces the recording script with one that only exits with status 3, so nothing is
    // recorded.
    SetOpener("#!/bin/sh\nexit 3\n");
    const QString listing = WriteListing(false);
    CHTMLayoutView view(m_printer);
    view.SetOpenInBrowser(true);
    view.OnUpdate(HINT_AM_SHOW_LISTING, listing);
    // Capture starts just before the click, so only what follows it is read.
    testing::internal::CaptureStderr();
    Q_EMIT view.anchorClicked(QUrl::fromLocalFile(listing));
    // A fixed one-second wait gives the opener time to end and the view time to report its status.
    QTest::qWait(1000);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("The address " + QUrl::fromLocalFile(listing).toString().toStdString() +
                           " could not be opened in a web browser (xdg-open ended with status 3)"),
              std::string::npos)
        << message;
}

} // namespace
