/*
 * Tests the update check against a local Python HTTP server that each fixture starts on its own
 * temporary folder. A test writes the answer (status, body, delivery in two parts, redirect
 * location) as files in that folder. It then runs a CAmUpdateCheck whose dialog, URL-opening and
 * result hooks only record into the fixture. Finally it compares the recorded outcome and dialog
 * text, and the request log the server keeps, with what each case expects. The cases cover the
 * request line and headers, how answers map to outcomes for user and automatic checks, which
 * addresses may be asked, the Yes button, the dialog's plain-text display, the automatic-check
 * interval and destroying a check while it waits.
 */
#include "app/core/UpdateCheck.h"
#include "app/window/UpdateDialog.h"
#include "model/Globals.h"
#include "shellext/state/StateFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

using Outcome = CAmUpdateCheck::Outcome;

// The loopback server of tests/tools, answering what the test put into its folder.
class UpdateServer {
public:
    explicit UpdateServer(const QString& folder) : m_folder(folder) {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(AM_SOURCE_DIR "/tests/tools/update_server.py"), folder});
        // The server prints its port once it listens; a loaded machine can take many seconds to start it.
        QDeadlineTimer deadline(60000);
        // Waits until the server prints a line, the 60 s deadline passes or the process exits, so
        // a server that fails to start does not cost the whole minute.
        while (!m_process.canReadLine() && !deadline.hasExpired() &&
               m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        // Without a line m_port stays 0, and a non-numeric line also gives 0 from toInt; SetUp
        // asserts that the port is above 0.
        if (m_process.canReadLine())
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~UpdateServer() {
        // The server is killed rather than asked to stop; waiting up to 5 s lets the process end
        // before the QProcess goes away.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int Port() const { return m_port; }
    // Ends in a slash: the request test expects the check to ask for checkversion.php under this
    // path.
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1/ambrelon/").arg(m_port); }
    // Status and body files are always rewritten. The split and location files are removed first
    // so that a flag from an earlier case never carries over into this one.
    void Answer(int status, const QByteArray& body, bool split = false, const QByteArray& location = {}) {
        Write(QStringLiteral("status"), QByteArray::number(status));
        Write(QStringLiteral("body"), body);
        QFile::remove(m_folder + QStringLiteral("/split"));
        QFile::remove(m_folder + QStringLiteral("/location"));
        if (split)
            Write(QStringLiteral("split"), "1");
        if (!location.isEmpty())
            Write(QStringLiteral("location"), location);
    }
    // The server appends each request to requests.log with a blank line after it, so splitting on
    // an empty line gives one entry per request. A missing log, as ClearRequests leaves it, reads
    // as no requests.
    QStringList Requests() const {
        QFile log(m_folder + QStringLiteral("/requests.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    }
    void ClearRequests() { QFile::remove(m_folder + QStringLiteral("/requests.log")); }

private:
    // A file that cannot be opened is skipped silently; the test then sees the server's answer for
    // a missing setting.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(m_folder + u'/' + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    QString m_folder;
    QProcess m_process;
    int m_port = 0;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // Runs once before the suite, so no case ever reaches the loopback server through a proxy from
    // the environment.
    static void SetUpTestSuite() {
        // The loopback server is the only one ever asked, never through a proxy.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"})
            qunsetenv(name);
    }
    void SetUp() override {
        // Globals outlive each test, so the text table and columns are set up only by the first
        // test that finds them empty.
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        // A port of 0 means the server printed nothing usable, and every later step would fail
        // less clearly.
        ASSERT_GT(m_server.Port(), 0);
        // The Yes test expects m_window to close; without this, closing the last window would make
        // the application quit.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // Makes a check that records what it would show, and answers the dialog with the given button.
    std::unique_ptr<CAmUpdateCheck> MakeCheck(const QString& address, int button = CUpdateDialog::No,
                                              const QString& downloadPage = QString()) {
        auto check = std::make_unique<CAmUpdateCheck>(address, downloadPage, &m_window);
        // Replaces the modal dialog: it records the version and changes text it would show and
        // answers at once with the chosen button.
        check->m_showDialog = [this, button](const QString& version, const QString& changes) {
            m_version = version;
            m_changes = changes;
            return button;
        };
        // Records every URL the check asks to open; m_openSucceeds decides whether opening is
        // reported as done.
        check->m_openUrl = [this](const QUrl& url) {
            m_opened << url;
            return m_openSucceeds;
        };
        // Run polls m_outcome, so this hook is what ends the wait.
        check->m_answered = [this](Outcome outcome) { m_outcome = outcome; };
        return check;
    }
    // Returns nullopt when Start refuses or no answer arrives within 20 s, so such runs fail every
    // comparison with an Outcome. The outcome is reset first so that an answer from an earlier run
    // is never taken.
    std::optional<Outcome> Run(CAmUpdateCheck& check, bool automatic) {
        m_outcome.reset();
        if (!check.Start(automatic))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return m_outcome.has_value(); }, 20000))
            return std::nullopt;
        return m_outcome;
    }

    // QApplication keeps references to argc and argv, so both live as members. They are declared
    // before m_app, and the members below are built after it.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    // Declared after m_dir, because the server is started on that folder's path during
    // construction.
    UpdateServer m_server{m_dir.path()};
    QMainWindow m_window;
    std::optional<Outcome> m_outcome;
    QString m_version;
    QString m_changes;
    QList<QUrl> m_opened;
    bool m_openSucceeds = true;
};

// The kernel's major.minor as uname gives it.
QString UnameMajorMinor() {
    QProcess uname;
    uname.start(QStringLiteral("uname"), {QStringLiteral("-r")});
    uname.waitForFinished(5000);
    const QStringList parts = QString::fromUtf8(uname.readAllStandardOutput()).trimmed().split(u'.');
    // For "6.5.0-14-generic" the parts are 6, 5 and 0-14-generic, giving "6.5". For "6.8-rc1" the
    // second part is cut at the dash, also giving major.minor; missing parts come out as empty
    // strings.
    return parts.value(0) + u'.' + parts.value(1).section(u'-', 0, 0);
}

TEST_F(UpdateCheckTest, RequestIsOneGetWithTheFixedQueryAndHeaders) {
    m_server.Answer(200, "NO UPDATE");
    auto check = MakeCheck(m_server.Address());
    ASSERT_EQ(Run(*check, false), Outcome::NoUpdate);
    const QStringList requests = m_server.Requests();
    // Exactly one logged request: the check neither retries nor makes a second call.
    ASSERT_EQ(requests.size(), 1);
    const QStringList lines = requests.constFirst().split(u'\n');
    EXPECT_EQ(
        lines.constFirst(),
        QStringLiteral("GET /ambrelon/checkversion.php?version=2.32&os=%1 HTTP/1.1").arg(UnameMajorMinor()));
    EXPECT_TRUE(lines.contains(QStringLiteral("Accept: text/*"))) << requests.constFirst().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("User-Agent: AmbrelonUpdateChecker")))
        << requests.constFirst().toStdString();
}

TEST_F(UpdateCheckTest, AnswersGiveTheDialogTheBoxOrNothing) {
    // "NO UPDATE" is 9 bytes, so longest is 9 + 65526 = 65535 bytes and is still read, while
    // tooLong is 65536 bytes and becomes an error. Trailing spaces do not spoil the match.
    const QByteArray longest = "NO UPDATE" + QByteArray(65535 - 9, ' ');
    const QByteArray tooLong = "NO UPDATE" + QByteArray(65536 - 9, ' ');
    // A different loopback address on the same port: a redirect there is an error even though the
    // address itself would be allowed.
    const QByteArray elsewhere =
        QStringLiteral("http://127.0.0.2:%1/ambrelon/checkversion.php").arg(m_server.Port()).toUtf8();
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool split;
        QByteArray location;
        Outcome user;
        Outcome automatic;
        QString version;
        QString changes;
    };
    // The version is the rest of the first line after UPDATE, split at the newline only, so a CR
    // stays ("2.40\r"). The changes are everything after that line. Matching ignores case, as
    // "update" and "No Update" show, while "NO-UPDATE" is an error. The body ends at its first NUL
    // byte, an invalid UTF-8 byte becomes U+FFFD, and an automatic check turns every outcome other
    // than Dialog into Nothing.
    const Case cases[] = {
        {"update with changes",
         200,
         "update 2.40\r\nFaster <b>scans</b>\r\n<a href=\"x\">more</a>",
         false,
         {},
         Outcome::Dialog,
         Outcome::Dialog,
         QStringLiteral("2.40\r"),
         QStringLiteral("Faster <b>scans</b>\r\n<a href=\"x\">more</a>")},
        {"UPDATE alone", 200, "UPDATE", false, {}, Outcome::Dialog, Outcome::Dialog, QString(), QString()},
        {"invalid UTF-8",
         200,
         "UPDATE 2.\xff\nx",
         false,
         {},
         Outcome::Dialog,
         Outcome::Dialog,
         QStringLiteral("2.\uFFFD"),
         QStringLiteral("x")},
        {"No Update", 200, "No Update", false, {}, Outcome::NoUpdate, Outcome::Nothing, {}, {}},
        {"NO-UPDATE", 200, "NO-UPDATE", false, {}, Outcome::Error, Outcome::Nothing, {}, {}},
        {"ends at NUL",
         200,
         QByteArray("NO UPDATE\0UPDATE", 16),
         false,
         {},
         Outcome::NoUpdate,
         Outcome::Nothing,
         {},
         {}},
        {"NUL first", 200, QByteArray("\0UPDATE", 7), false, {}, Outcome::Error, Outcome::Nothing, {}, {}},
        {"65535 bytes", 200, longest, false, {}, Outcome::NoUpdate, Outcome::Nothing, {}, {}},
        {"65536 bytes", 200, tooLong, false, {}, Outcome::Error, Outcome::Nothing, {}, {}},
        {"empty", 200, "", false, {}, Outcome::Error, Outcome::Nothing, {}, {}},
        {"in two parts", 200, "NO UPDATE", true, {}, Outcome::NoUpdate, Outcome::Nothing, {}, {}},
        {"404", 404, "NO UPDATE", false, {}, Outcome::Error, Outcome::Nothing, {}, {}},
        {"500 saying UPDATE", 500, "UPDATE 9.99", false, {}, Outcome::Error, Outcome::Nothing, {}, {}},
        {"redirect to another host", 302, "", false, elsewhere, Outcome::Error, Outcome::Nothing, {}, {}},
    };
    for (const Case& c : cases) {
        m_server.Answer(c.status, c.body, c.split, c.location);
        // Each answer is tried as a user check and as an automatic one, with a fresh check and a
        // cleared log each time.
        for (const bool automatic : {false, true}) {
            m_server.ClearRequests();
            auto check = MakeCheck(m_server.Address());
            // Preset so that a Dialog outcome whose hook never ran, or ran with other text, does
            // not match the expected strings.
            m_version = m_changes = QStringLiteral("unset");
            EXPECT_EQ(Run(*check, automatic), automatic ? c.automatic : c.user)
                << c.name << (automatic ? " (automatic)" : " (user)");
            // Holds for the 302 case too, so the redirect is never followed.
            EXPECT_EQ(m_server.Requests().size(), 1) << c.name;
            if ((automatic ? c.automatic : c.user) == Outcome::Dialog) {
                EXPECT_EQ(m_version, c.version) << c.name;
                EXPECT_EQ(m_changes, c.changes) << c.name;
            }
        }
    }
}

TEST_F(UpdateCheckTest, RefusedPortIsAnErrorForTheUserOnly) {
    // Listening on a free port and closing it leaves a port on which a connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    for (const bool automatic : {false, true}) {
        auto check = MakeCheck(address);
        EXPECT_EQ(Run(*check, automatic), automatic ? Outcome::Nothing : Outcome::Error);
        // The error text is kept in m_strUpdateAnswer in both modes, even when the automatic check
        // shows nothing.
        EXPECT_FALSE(check->m_strUpdateAnswer.isEmpty());
    }
}

TEST_F(UpdateCheckTest, OnlyHttpsOrLoopbackAddressesAreAsked) {
    struct Case {
        const char* address;
        bool available;
    };
    const Case cases[] = {
        {"", false},
        {"   ", false},
        {"https://updates.example/ambrelon/", true},
        {"http://updates.example/ambrelon/", false},
        {"http://localhost.updates.example/", false},
        {"ftp://127.0.0.1/", false},
        {"http://127.0.0.1:8080/", true},
        {"http://[::1]:8080/", true},
        {"http://localhost:8080/", true},
        {"file:///etc/", false},
        // The whole IPv4 loopback block, and the IPv6 loopback also as an IPv4-mapped address.
        {"http://127.5.6.7/", true},
        {"http://[::ffff:127.0.0.1]/", true},
        {"http://128.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://127.0.0.1./", false},
    };
    for (const Case& c : cases) {
        auto check = MakeCheck(QString::fromUtf8(c.address));
        EXPECT_EQ(check->IsAvailable(), c.available) << c.address;
        if (!c.available) {
            // Start refuses an address that IsAvailable rejects, and the check below confirms no
            // request reached the server.
            EXPECT_FALSE(check->Start(false)) << c.address;
        }
    }
    // The allowed cases are only asked through IsAvailable, never started, so the log must stay
    // empty for them too.
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

TEST_F(UpdateCheckTest, YesOpensTheDownloadPageAndClosesOnlyWhenItOpened) {
    m_server.Answer(200, "UPDATE 2.40\nchanges");
    struct Case {
        const char* page;
        bool openSucceeds;
        bool opened;
        bool closed;
    };
    // The page opens only for an https address. The window closes only when the open hook reports
    // success; an http or empty page is not opened at all.
    const Case cases[] = {
        {"https://ambrelon.example/download/", true, true, true},
        {"https://ambrelon.example/download/", false, true, false},
        {"http://ambrelon.example/download/", true, false, false},
        {"", true, false, false},
    };
    for (const Case& c : cases) {
        // Shown again on each pass, because an earlier case may have closed it.
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_opened.clear();
        m_openSucceeds = c.openSucceeds;
        auto check = MakeCheck(m_server.Address(), CUpdateDialog::Yes, QString::fromUtf8(c.page));
        ASSERT_EQ(Run(*check, false), Outcome::Dialog) << c.page;
        EXPECT_EQ(!m_opened.isEmpty(), c.opened) << c.page;
        if (c.opened) {
            EXPECT_EQ(m_opened.constFirst(), QUrl(QString::fromUtf8(c.page)));
        }
        EXPECT_EQ(!m_window.isVisible(), c.closed) << c.page;
    }
}

TEST_F(UpdateCheckTest, DialogShowsServerTextAsPlainText) {
    // Built directly with markup in both strings, so the expectations show the text is displayed
    // literally and not rendered.
    CUpdateDialog dialog(QStringLiteral("<a href=\"https://evil.example/\">2.40</a>"),
                         QStringLiteral("<img src=x>line one\nline two"), nullptr);
    EXPECT_EQ(dialog.NewVersion()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.NewVersion()->text(), QStringLiteral("<a href=\"https://evil.example/\">2.40</a>"));
    EXPECT_FALSE(dialog.NewVersion()->openExternalLinks());
    EXPECT_TRUE(dialog.Changes()->isReadOnly());
    EXPECT_EQ(dialog.Changes()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(dialog.Changes()->toPlainText(), QStringLiteral("<img src=x>line one\nline two"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update is available"));
    // Every label, not just the version label, must be plain text.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(UpdateCheckTest, AutomaticCheckAtMostEvery2678400Seconds) {
    m_server.Answer(200, "NO UPDATE");
    const std::string state = (m_dir.path() + QStringLiteral("/state")).toStdString();
    const int64_t last = 1700000000;
    struct Case {
        bool option;
        bool stateMissing;
        int64_t now;
        bool asks;
    };
    // The automatic check asks only when the option is on and now − last ≥ 2678400. At last +
    // 2678399 it waits; at last + 2678400 it asks. A missing state file asks at once.
    const Case cases[] = {
        {true, false, last + 2678399, false},
        {true, false, last + 2678400, true},
        {false, false, last + 2678400, false},
        {true, true, last, true},
    };
    for (const Case& c : cases) {
        std::string error;
        QFile::remove(QString::fromStdString(state));
        if (!c.stateMissing) {
            ASSERT_TRUE(StateFile::WriteValue(state, "LastUpdateCheck", std::to_string(last), error));
        }
        m_server.ClearRequests();
        m_outcome.reset();
        auto check = MakeCheck(m_server.Address());
        EXPECT_EQ(check->StartAutomatic(c.option, c.now, state), c.asks) << c.now - last;
        if (c.asks) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_outcome.has_value(); }, 20000));
        }
        EXPECT_EQ(m_server.Requests().size(), c.asks ? 1 : 0) << c.now - last;
        std::string value;
        const bool stored = StateFile::ReadValue(state, "LastUpdateCheck", value);
        // When the check asks it stores now. Otherwise the file keeps last, or stays without the
        // value if it was missing.
        const std::string expected = c.asks           ? std::to_string(c.now)
                                     : c.stateMissing ? std::string()
                                                      : std::to_string(last);
        EXPECT_EQ(stored ? value : std::string(), expected) << c.now - last;
    }
    // Without an address the trigger neither asks nor writes.
    QFile::remove(QString::fromStdString(state));
    auto idle = MakeCheck(QString());
    // An empty address is refused before the state file is touched, so none is created.
    EXPECT_FALSE(idle->StartAutomatic(true, last, state));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(state)));
}

TEST_F(UpdateCheckTest, AbortedCheckAnswersNothing) {
    // The answer is sent in two parts, so the check is destroyed while its request is still open.
    m_server.Answer(200, "UPDATE 2.40", true);
    auto check = MakeCheck(m_server.Address());
    m_outcome.reset();
    ASSERT_TRUE(check->Start(false));
    check.reset();
    // 800 ms of event handling gives any late reply time to reach m_answered if it were still
    // connected.
    QTest::qWait(800);
    EXPECT_FALSE(m_outcome.has_value());
}

} // namespace
