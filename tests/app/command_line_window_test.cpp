/*
 * Runs command-line save runs (-l) inside the test process with a real display: each test parses
 * arguments into a CAmCmdLineInfo, hands it to CAmbrelonApp with headless false, calls
 * InitInstance, then runs the Qt event loop until the run exits with its status. The fixture
 * points XDG_CONFIG_HOME into a temporary folder and puts a recording xdg-open script first on
 * PATH. TearDown puts back both variables, the global program folder and
 * quit-on-last-window-closed. The save-dialog test queues its answer on a zero-delay timer before
 * InitInstance, because the dialog is shown and closed inside that call.
 */
#include "app/core/CmdLineInfo.h"
#include "app/core/CommandLineRun.h"
#include "app/window/AmbrelonApp.h"
#include "app/window/MainFrame.h"
#include "app/window/SaveListingDialog.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Gives an empty array when the file cannot be opened, so a missing listing fails the contains
// checks instead of erroring.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A command-line save (-l) with a display, in this process: a folder to list, a configuration folder of
// its own, and a stand-in xdg-open on PATH that writes its arguments to OpenedFile().
class CommandLineWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = Globals().m_strProgramFolder;
        m_oldPath = qgetenv("PATH");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toLocal8Bit());
        const QString bin = m_dir.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a .part file that is then renamed, so a waiter that sees the .args
        // file never reads it half written.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\"\nmv \"$0.part\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepending the folder makes this script the xdg-open found first, ahead of any on the
        // system.
        qputenv("PATH", bin.toLocal8Bit() + ':' + m_oldPath);
        m_folder = m_dir.path() + QStringLiteral("/Reports");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // An empty file is enough: the tests only look for its name in the listing.
        QFile file(m_folder + QStringLiteral("/q1-summary.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override {
        qputenv("PATH", m_oldPath);
        // isNull tells an unset variable from one set to empty, so an unset one is unset again
        // rather than left empty.
        if (m_oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        Globals().m_strProgramFolder = m_saved;
        QApplication::setQuitOnLastWindowClosed(true);
    }
    std::shared_ptr<CAmCmdLineInfo> CommandLine(const QStringList& args) {
        auto cmdLine = std::make_shared<CAmCmdLineInfo>();
        cmdLine->Parse(args);
        return cmdLine;
    }
    // Runs the event loop until the run ends the program (or 30 s pass: 99).
    static int RunToEnd() {
        QTimer limit;
        limit.setSingleShot(true);
        // 99 differs from the statuses the tests expect, so a run that never ends fails the
        // comparison instead of hanging the test.
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        limit.start(30000);
        return QCoreApplication::exec();
    }
    QString OpenedFile() const {
        const QString args = m_dir.path() + QStringLiteral("/bin/xdg-open.args");
        (void)QTest::qWaitFor([&] { return QFile::exists(args); }, 5000);
        return QString::fromLocal8Bit(ReadAll(args)).trimmed();
    }

    // QApplication needs argc and argv to stay valid while it lives; as members declared before
    // m_app, they are built first and outlive it.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_saved;
    QByteArray m_oldPath;
    QByteArray m_oldConfig;
};

TEST_F(CommandLineWindow, TheMinimisedWindowShowsTheRunAndTheListingIsOpened) {
    const QString out = m_dir.path() + QStringLiteral("/listing");
    CAmbrelonApp app(CommandLine({QStringLiteral("-l"), m_folder, out, QStringLiteral("-c"),
                                  QStringLiteral("1414=1"), QStringLiteral("1517=1")}),
                     /*headless=*/false);
    ASSERT_TRUE(app.InitInstance(QStringLiteral(AM_BIN_DIR)));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_TRUE(frame->IsRunning());
    EXPECT_EQ(RunToEnd(), EXIT_DONE);
    // The run's phases reached the window's progress bar (its idle range is 0 to 14); a command-line run
    // shows no progress dialog.
    EXPECT_NE(frame->ProgressBar()->maximum(), 14);
    EXPECT_EQ(frame->ProgressDialog(), nullptr);
    EXPECT_TRUE(ReadAll(out + QStringLiteral(".csv")).contains("q1-summary.txt"));
    EXPECT_EQ(OpenedFile(), out + QStringLiteral(".csv"));
}

// Without an output file the save dialog asks, with the output type's filter and the 1517 box; a
// cancelled dialog ends the program as stopped and writes nothing.
TEST_F(CommandLineWindow, WithoutAnOutputTheSaveDialogAsks) {
    const struct {
        const char* name;
        bool accept;
        int exitCode;
    } cases[] = {{"saved", true, EXIT_DONE}, {"cancelled", false, EXIT_STOPPED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's record, so OpenedFile waits for this case's call rather than
        // reading the old one.
        QFile::remove(m_dir.path() + QStringLiteral("/bin/xdg-open.args"));
        QStringList filters;
        QString proposed;
        bool answered = false;
        // The timer can only fire in the event loop the dialog runs during InitInstance, so
        // answered is set before that call returns.
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
            auto* dialog = dynamic_cast<CAmSaveListingDialog*>(QApplication::activeModalWidget());
            // With no modal widget, or one of another type, answered stays false and
            // ASSERT_TRUE(answered) fails the case.
            if (!dialog)
                return;
            answered = true;
            filters = dialog->nameFilters();
            proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            if (!c.accept) {
                dialog->reject();
                return;
            }
            dialog->OpenAfterCreationBox()->setChecked(true);
            dialog->setDirectory(m_dir.path());
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("chosen"));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, public in QDialog
        });
        CAmbrelonApp app(
            CommandLine({QStringLiteral("-l"), m_folder, QStringLiteral("-c"), QStringLiteral("1414=1")}),
            /*headless=*/false);
        const bool started = app.InitInstance(QStringLiteral(AM_BIN_DIR));
        ASSERT_TRUE(answered);
        EXPECT_EQ(filters.value(0), QStringLiteral("CSV files (*.csv)"));
        EXPECT_EQ(proposed, QStringLiteral("Reports.csv")); // the selection's name
        ASSERT_EQ(started, c.accept);
        // A run refused in InitInstance never enters the event loop, so its status is read from
        // the app itself.
        const int exitCode = started ? RunToEnd() : app.ExitCode();
        EXPECT_EQ(exitCode, c.exitCode);
        const QString chosen = m_dir.path() + QStringLiteral("/chosen.csv");
        EXPECT_EQ(QFile::exists(chosen), c.accept);
        if (c.accept) {
            EXPECT_TRUE(ReadAll(chosen).contains("q1-summary.txt"));
            EXPECT_EQ(OpenedFile(), chosen); // the box was ticked
            QFile::remove(chosen);
        }
    }
}

} // namespace
