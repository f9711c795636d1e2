/*
 * Tests the ODBC data-source picker against a real driver manager: one process-wide fixture writes
 * private driver and data-source files into a temporary folder and points ODBCSYSINI and ODBCINI
 * at them, so the dialog's lists and connections can be compared with the odbcinst and isql tools
 * run under the same environment. Tests skip when the SQLite ODBC driver is absent. The cases
 * cover listing, a completed connection string that isql accepts, failure messages, a server that
 * never answers while the event loop keeps running, the options page's browse button, and
 * connection-string composition.
 */
#include "model/Globals.h"
#include "options/model/OptionIds.h"
#include "options/pages/DataSourceDialog.h"
#include "options/pages/OptionPages.h"
#include "options/pages/PageOutputType.h"
#include "tests/options/pages/option_pages_helpers.h"
#include "tests/options/tree/dirs_tree_helpers.h"
#include "writers/odbc/DataSourceCatalog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// Driver libraries are looked up in this fixed folder; Usable and the PostgreSQL test check for
// files here before relying on them.
const QString kDrivers = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/");

struct ToolResult {
    // -1 means the tool did not start within the wait or did not exit normally.
    int exitCode = -1;
    QString out;
};

// Input is written and the write channel closed so a tool reading statements from stdin sees end
// of input; output is stdout followed by stderr. A start failure within 10 s gives the default
// result (-1, empty text); the finish wait is 30 s.
ToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// ASSERT_TRUE in a void helper returns only from this helper on failure; the caller carries on.
void Write(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// A private driver manager set-up for the whole test program (the driver manager reads its files per
// process): odbcinst.ini with the SQLite, PostgreSQL and a missing driver, the system's odbc.ini with
// one data source and the user's with three.
class OdbcSetup {
public:
    static OdbcSetup& Get() {
        // Built on the first call and kept for the whole program, so every test sees the same
        // files and environment and the temporary folder lives until exit.
        static OdbcSetup setup;
        return setup;
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    bool Usable() const { return m_usable; }

private:
    OdbcSetup() {
        // The files are written even without the SQLite driver; only this flag records it so
        // fixtures can skip.
        m_usable = QFile::exists(kDrivers + QStringLiteral("libsqlite3odbc.so"));
        // The Missing driver points into the temporary folder, where no such library exists, so
        // loading it fails.
        Write(Path(QStringLiteral("odbcinst.ini")),
              QStringLiteral("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1libsqlite3odbc.so\n\n"
                             "[PostgreSQL Unicode]\nDriver=%1psqlodbcw.so\nCommLog=0\nDebug=0\n\n"
                             "[Missing]\nDriver=%2/no-such-driver.so\n")
                  .arg(kDrivers, m_dir.path()));
        Write(Path(QStringLiteral("odbc.ini")),
              QStringLiteral("[shared files]\nDriver=SQLite3\nDatabase=%1\n")
                  .arg(Path(QStringLiteral("shared.db"))));
        // Three user sources: one that works, one naming the Missing driver, and one whose
        // database lies in a folder that does not exist, so the driver itself fails; with the
        // system source they make the four sources listed.
        Write(Path(QStringLiteral("user.ini")),
              QStringLiteral("[files]\nDescription=Listings\nDriver=SQLite3\nDatabase=%1\n\n"
                             "[broken]\nDriver=Missing\n\n"
                             "[no folder]\nDriver=SQLite3\nDatabase=%2/no/such/folder/x.db\n")
                  .arg(Path(QStringLiteral("files.db")), m_dir.path()));
        // The last argument 1 overwrites existing values, so the dialog and the odbcinst and isql
        // child processes, which inherit the environment, all read these files.
        setenv("ODBCSYSINI", qPrintable(m_dir.path()), 1);
        setenv("ODBCINI", qPrintable(Path(QStringLiteral("user.ini"))), 1);
        // A database with one row, made by sqlite3 itself.
        RunTool(QStringLiteral("sqlite3"),
                {Path(QStringLiteral("files.db")), QStringLiteral("CREATE TABLE t(v); "
                                                                  "INSERT INTO t VALUES(42);")});
    }

    QTemporaryDir m_dir;
    bool m_usable = false;
};

// odbcinst -q prints one bracketed name per section, so "[files]" gives "files"; any other line is
// ignored.
QStringList Sections(const QString& odbcinstOutput) {
    QStringList names;
    for (const QString& line : odbcinstOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            names.append(line.mid(1, line.size() - 2));
    }
    return names;
}

// Reads each row's Qt::UserRole data, not its display text.
QStringList Names(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->data(Qt::UserRole).toString());
    return names;
}

// Selects the first row whose user data equals name; an unknown name records a non-fatal failure
// and leaves the selection as it was.
void Choose(QListWidget* list, const QString& name) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == name) {
            list->setCurrentRow(i);
            return;
        }
    }
    ADD_FAILURE() << "not listed: " << name.toStdString();
}

// The SQL answer through isql with a connection string (SQLDriverConnect).
ToolResult Isql(const QString& connectionString, const QString& sql) {
    // -k hands the whole string to SQLDriverConnect instead of taking a DSN, -b runs in batch mode
    // reading statements from stdin, and -d| sets the column delimiter.
    return RunTool(QStringLiteral("isql"),
                   {QStringLiteral("-k"), connectionString, QStringLiteral("-b"), QStringLiteral("-d|")},
                   sql.toUtf8() + '\n');
}

class DataSourceDialog : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // The global column tables are built only while still empty, so later SetUp calls reuse
        // them.
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        // GTEST_SKIP in SetUp skips the body; m_dialog stays null then.
        if (!OdbcSetup::Get().Usable())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        m_dialog = std::make_unique<CAmDataSourceDialog>();
        // Messages the dialog would show are collected here, so tests can count and inspect them.
        m_dialog->SetReport([this](const QString& m) { m_messages.append(m); });
        m_dialog->show();
    }
    // Clicks Connect and waits until the dialog closed or reported.
    bool ConnectAndWait(int ms = 10000) {
        QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
        // False only if neither happened within ms; true does not tell which of the two it was.
        return QTest::qWaitFor([&] { return !m_dialog->isVisible() || !m_messages.isEmpty(); }, ms);
    }

    std::unique_ptr<CAmDataSourceDialog> m_dialog;
    QStringList m_messages;
};

// The lists must match odbcinst's view of the same files: four sources (one system, three user)
// and three drivers, compared as sorted names.
TEST_F(DataSourceDialog, ListsWhatOdbcinstLists) {
    const ToolResult sources =
        RunTool(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-s")});
    const ToolResult drivers =
        RunTool(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-d")});
    ASSERT_EQ(sources.exitCode, 0) << sources.out.toStdString();
    ASSERT_EQ(drivers.exitCode, 0) << drivers.out.toStdString();
    QStringList expected = Sections(sources.out);
    QStringList listed = Names(m_dialog->SourcesList());
    expected.sort();
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.size(), 4);
    expected = Sections(drivers.out);
    listed = Names(m_dialog->DriversList());
    expected.sort();
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.size(), 3);
}

// What the picker returns connects with isql and reaches the database the choice named.
TEST_F(DataSourceDialog, TheCompletedStringConnectsWithIsql) {
    const struct {
        const char* what;
        bool source;
        QString name;
        QString keywords;
        const char* dsn; // the data source the string names; null for a driver's
    } cases[] = {
        {"a user data source", true, QStringLiteral("files"), QString(), "DSN=files"},
        {"a driver and its keywords", false, QStringLiteral("SQLite3"),
         QStringLiteral("Database=") + OdbcSetup::Get().Path(QStringLiteral("files.db")), nullptr},
    };
    // isql must fail for an unknown DSN, otherwise the zero exit code checked below would prove
    // nothing.
    ASSERT_NE(Isql(QStringLiteral("DSN=nosuch"), QStringLiteral("SELECT 1;")).exitCode, 0); // isql does check
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog per case, since an accepted dialog has closed and keeps its result.
        m_dialog = std::make_unique<CAmDataSourceDialog>();
        m_dialog->SetReport([this](const QString& m) { m_messages.append(m); });
        m_dialog->show();
        Choose(c.source ? m_dialog->SourcesList() : m_dialog->DriversList(), c.name);
        m_dialog->KeywordsEdit()->setText(c.keywords);
        ASSERT_TRUE(ConnectAndWait());
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
        EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
        const QString string = m_dialog->ConnectionString();
        // A data-source choice keeps its DSN= prefix; a driver choice must start with the braced
        // DRIVER keyword the dialog adds.
        if (c.dsn)
            EXPECT_TRUE(string.startsWith(QLatin1String(c.dsn))) << string.toStdString();
        else // the SQLite driver's own completion ("DSN=;Database=...") names no driver
            EXPECT_TRUE(string.startsWith(QStringLiteral("DRIVER={SQLite3};"))) << string.toStdString();
        const ToolResult answer = Isql(string, QStringLiteral("SELECT v FROM t;"));
        EXPECT_EQ(answer.exitCode, 0) << answer.out.toStdString();
        // Reading back the single row 42 shows the string reached files.db itself, not just some
        // database.
        EXPECT_TRUE(answer.out.contains(QStringLiteral("42"))) << answer.out.toStdString();
    }
}

// Failures are reported with the Linux checks; the dialog stays open and yields nothing.
TEST_F(DataSourceDialog, FailuresAreReportedAndChangeNothing) {
    const struct {
        const char* what;
        QString source;
        QString keywords;
        const char* says;
    } cases[] = {
        {"an unknown data source", QString(), QStringLiteral("DSN=nosuch"), "Data source name not found"},
        {"no data source at all", QString(), QString(), "Choose a data source"},
        {"a driver that cannot be loaded", QStringLiteral("broken"), QString(), "no-such-driver.so"},
        {"a driver that fails", QStringLiteral("no folder"), QString(), "odbcinst -q -s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One dialog serves every case; clearing the messages and both selections starts each case
        // with no choice.
        m_messages.clear();
        m_dialog->SourcesList()->clearSelection();
        m_dialog->DriversList()->clearSelection();
        if (!c.source.isEmpty())
            Choose(m_dialog->SourcesList(), c.source);
        m_dialog->KeywordsEdit()->setText(c.keywords);
        ASSERT_TRUE(ConnectAndWait());
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages[0].contains(QLatin1String(c.says))) << m_messages[0].toStdString();
        // Only with keywords or a chosen source is a connection attempted; only those messages
        // also point to odbcinst -q -d, while the empty case is refused before connecting.
        const bool connected = !c.keywords.isEmpty() || !c.source.isEmpty();
        EXPECT_EQ(m_messages[0].contains(QStringLiteral("odbcinst -q -d")), connected)
            << m_messages[0].toStdString();
        // After a failure the dialog is back to idle: open, not connecting, Connect enabled and no
        // string.
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_FALSE(m_dialog->IsConnecting());
        EXPECT_TRUE(m_dialog->ConnectButton()->isEnabled());
        EXPECT_TRUE(m_dialog->ConnectionString().isEmpty());
    }
}

// A server that accepts and never answers: the window keeps running, the login time-out ends the wait
// with a message, and Cancel closes the dialog at once while a connection is under way.
TEST_F(DataSourceDialog, ADriverThatNeverAnswersNeverFreezesTheWindow) {
    if (!QFile::exists(kDrivers + QStringLiteral("psqlodbcw.so")))
        GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed";
    // Listening, never accepting: the kernel completes the handshake and the driver waits for an answer.
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    // bind with port 0 lets the kernel pick a free port; getsockname reads it back for the
    // keywords.
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString keywords =
        QStringLiteral("Servername=127.0.0.1;Port=%1;Database=x;Username=u;SSLmode=disable")
            .arg(ntohs(address.sin_port));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Counts event-loop turns every 20 ms; a connection that blocked the GUI thread would leave
    // the count near zero.
    ticker.start(20);

    // A one-second login time-out keeps the wait short; at least 900 ms must pass before the
    // message.
    m_dialog->SetLoginTimeout(1);
    Choose(m_dialog->DriversList(), QStringLiteral("PostgreSQL Unicode"));
    m_dialog->KeywordsEdit()->setText(keywords);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    EXPECT_TRUE(m_dialog->IsConnecting());
    EXPECT_FALSE(m_dialog->ConnectButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 15000));
    EXPECT_GE(clock.elapsed(), 900);
    // At least a third of the expected ticks: 1200 ms gives 60 expected, 1200 / 20 / 3 = 20, so 21
    // or more are needed.
    EXPECT_GT(ticks, clock.elapsed() / 20 / 3); // the event loop ran all along
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("odbcinst -q -s"))) << m_messages[0].toStdString();
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(m_dialog->ConnectionString().isEmpty());

    // Cancel during the wait: closed at once; the late answer is dropped.
    m_messages.clear();
    // A second attempt against the same silent server, cancelled while it is still connecting.
    QTest::mouseClick(m_dialog->ConnectButton(), Qt::LeftButton);
    ASSERT_TRUE(m_dialog->IsConnecting());
    clock.restart();
    m_dialog->reject();
    // reject must return within 500 ms, not after the login time-out.
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_FALSE(m_dialog->IsConnecting());
    // Waiting well past the one-second time-out lets any late answer arrive; none may be reported
    // after the cancel.
    QTest::qWait(2500);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    close(silent);
}

// The page's "..." button with the real picker: a connection fills the edit, a failure and a cancel keep it.
class OutputTypeDataSource : public OptionsPaneFixture {
protected:
    void SetUp() override {
        OptionsPaneFixture::SetUp();
        if (!OdbcSetup::Get().Usable())
            GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        // A database output type and a known string, so each case can tell whether the edit
        // changed; widget 1591 is the button Browse clicks.
        m_state.CheckRadio(IDC_TYPE_DATABASE);
        m_state.SetValue(IDC_CONNECTION_STRING, QStringLiteral("DSN=before"));
        m_pane->Refresh();
        ShowPageOf(1591);
    }
    // Clicks "..." and, once the picker is up, runs the steps on it.
    void Browse(const std::function<void(CAmDataSourceDialog&)>& steps) {
        // The click blocks in the picker's modal loop, so a 20 ms timer polls for it as the active
        // modal widget, stops itself so the steps run once, and rejects the picker if the steps
        // left it open, which ends the click; ran stays false if no picker appeared.
        bool ran = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<CAmDataSourceDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            watch.stop();
            ran = true;
            steps(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        watch.start();
        QTest::mouseClick(WidgetAs<QPushButton>(1591), Qt::LeftButton);
        EXPECT_TRUE(ran);
    }
    QString Edit() { return WidgetAs<QLineEdit>(IDC_CONNECTION_STRING)->text(); }
};

TEST_F(OutputTypeDataSource, ThePickerFillsTheEditOrKeepsIt) {
    QStringList messages;
    // A source whose driver cannot load: one message, and neither the edit, the state nor the
    // document changes.
    Browse([&](CAmDataSourceDialog& d) {
        d.SetReport([&](const QString& m) { messages.append(m); });
        Choose(d.SourcesList(), QStringLiteral("broken"));
        QTest::mouseClick(d.ConnectButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
    });
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Edit(), QStringLiteral("DSN=before"));
    EXPECT_EQ(m_state.Value(IDC_CONNECTION_STRING), QStringLiteral("DSN=before"));
    EXPECT_TRUE(m_notices.empty());

    // Choosing without connecting and letting Browse reject the picker counts as a cancel.
    Browse([&](CAmDataSourceDialog& d) { Choose(d.SourcesList(), QStringLiteral("files")); });
    EXPECT_EQ(Edit(), QStringLiteral("DSN=before")); // cancelled
    EXPECT_TRUE(m_notices.empty());

    // A connection closes the picker; the edit takes the completed string, the engine collects the
    // same text, and the document hears IDC_CONNECTION_STRING once.
    Browse([&](CAmDataSourceDialog& d) {
        Choose(d.SourcesList(), QStringLiteral("shared files"));
        QTest::mouseClick(d.ConnectButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 10000));
    });
    EXPECT_TRUE(Edit().startsWith(QStringLiteral("DSN=shared files;"))) << Edit().toStdString();
    EXPECT_EQ(Collect()->engine.m_settings.m_options.m_strConnectionString, Edit());
    EXPECT_EQ(m_notices, std::vector<int>{IDC_CONNECTION_STRING});
}

// Compose joins key=name and the extra keywords with one semicolon, dropping leading spaces and a
// semicolon of the extra text; a name containing a semicolon is braced, and in these cases the
// DRIVER name is braced while a DSN with a space is not. With no key the trimmed extra text stands
// alone, and blank text gives an empty string.
TEST(DataSourceCatalog, ComposeBracesWhatWouldSplitTheString) {
    const struct {
        const char* key;
        const char* name;
        const char* more;
        const char* expected;
    } cases[] = {
        {"DSN", "files", "", "DSN=files"},
        {"DSN", "shared files", " ;UID=me", "DSN=shared files;UID=me"},
        {"DSN", "a;b", "", "DSN={a;b}"},
        {"DRIVER", "PostgreSQL Unicode", "Servername=h", "DRIVER={PostgreSQL Unicode};Servername=h"},
        {"", "", "DSN=x;PWD=y", "DSN=x;PWD=y"},
        {"", "", "  ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            CAmDataSourceCatalog::Compose(QLatin1String(c.key), QLatin1String(c.name), QLatin1String(c.more)),
            QLatin1String(c.expected));
}

} // namespace
