#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdlib>

// The temporary files of command-line runs are gone once the program has ended: a mail handed to the
// mail program, and a run stopped by a signal that wrote into the current folder.
namespace {

// The files below folder, skipping Qt's runtime folder that TMPDIR also holds.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("/runtime-")))
            files << path;
    }
    return files;
}

// An X server of the test's own, for runs that need a display.
class Xvfb {
public:
    bool Start() {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted())
            return false;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(20000))
            number += m_server.readAllStandardOutput();
        m_strDisplay = u':' + QString::fromLatin1(number.trimmed());
        return number.contains('\n');
    }
    ~Xvfb() {
        m_server.terminate();
        m_server.waitForFinished();
    }
    const QString& Display() const { return m_strDisplay; }

private:
    QProcess m_server;
    QString m_strDisplay;
};

// -e without a recipient hands the listing to the desktop's mail program (a stand-in that keeps a copy of
// the attachment) and removes it once that has returned.
TEST(CommandLineTempFiles, MailWithoutRecipientLeavesNoAttachmentBehind) {
    Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb";
    ProgramRunner runner;
    const QString bin = runner.Home() + QStringLiteral("/bin");
    WriteFile(bin + QStringLiteral("/xdg-email"),
              "#!/bin/sh\n"
              "dir=$(dirname \"$0\")\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args\"\n"
              "for a in \"$@\"; do last=$a; done\n"
              "cp \"$last\" \"$dir/attachment\"\n");
    QFile::setPermissions(bin + QStringLiteral("/xdg-email"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    runner.SetPathPrefix(bin);
    WriteFile(runner.Home() + QStringLiteral("/tree/a.txt"), "hello\n");

    QProcessEnvironment env = runner.Environment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.Display());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(runner.Home());
    program.start(runner.Program(), {QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-e"),
                                     runner.Home() + QStringLiteral("/tree")});
    ASSERT_TRUE(program.waitForFinished(60000));
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    const QStringList args =
        QString::fromUtf8(ReadFile(bin + QStringLiteral("/args"))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(args.isEmpty());
    const QString attachment = args.constLast();
    EXPECT_TRUE(attachment.endsWith(QStringLiteral("/Listing.csv"))) << attachment.toStdString();
    EXPECT_TRUE(ReadFile(bin + QStringLiteral("/attachment")).contains("a.txt"));
    EXPECT_FALSE(QFileInfo::exists(attachment));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(attachment).path()));
    EXPECT_EQ(FilesBelow(runner.Home() + QStringLiteral("/tmp")), QStringList());
}

// With "UseLocalTemp" a database run writes its log into the current folder; SIGTERM stops the run and
// the log goes with it.
TEST(CommandLineTempFiles, StopSignalRemovesTheLocalTemporaryListing) {
    ProgramRunner runner;
    ASSERT_TRUE(runner.UseOwnProgramFolder("[Settings]\r\nUseLocalTemp=1\r\n"));
    WriteFile(runner.Home() + QStringLiteral("/odbc/odbcinst.ini"),
              "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    WriteFile(runner.Home() + QStringLiteral("/odbc/odbc.ini"), "");
    QProcessEnvironment env = runner.Environment();
    env.insert(QStringLiteral("ODBCSYSINI"), runner.Home() + QStringLiteral("/odbc"));
    env.insert(QStringLiteral("ODBCINI"), runner.Home() + QStringLiteral("/odbc/odbc.ini"));
    // Enough rows that the run is still storing them when the signal comes.
    const QString tree = runner.Home() + QStringLiteral("/tree");
    for (int folder = 0; folder < 40; ++folder) {
        const QString sub = tree + QStringLiteral("/d%1").arg(folder);
        ASSERT_TRUE(QDir().mkpath(sub));
        for (int file = 0; file < 500; ++file)
            QFile(sub + QStringLiteral("/f%1").arg(file)).open(QIODevice::WriteOnly);
    }
    const QString work = runner.Home() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.start(runner.Program(),
                  {QStringLiteral("-c"), QStringLiteral("1585=1"), QStringLiteral("-c"),
                   QStringLiteral("1587=DRIVER=SQLite3;Database=") + runner.Home() + QStringLiteral("/l.db"),
                   QStringLiteral("-l"), tree, QStringLiteral("files")});
    ASSERT_TRUE(program.waitForStarted());
    // The log appears in the current folder when the run starts.
    while (FilesBelow(work).isEmpty())
        ASSERT_FALSE(program.waitForFinished(5)) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(FilesBelow(work).value(0)).fileName().startsWith(QStringLiteral("AMQ")));
    SignalProgram(program, SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1) << program.readAllStandardError().toStdString();
    EXPECT_EQ(FilesBelow(work), QStringList());
}

// A command-line run never saves its configuration, so it makes no per-user folder, whether it lists,
// is refused or reads a configuration from there.
TEST(CommandLineTempFiles, ARunCreatesNoPerUserFolder) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/a.txt"), "hello\n");
    const QString config = home + QStringLiteral("/.config");
    const struct {
        QStringList args;
        int status;
    } cases[] = {
        {{QStringLiteral("-l"), home + QStringLiteral("/tree"), home + QStringLiteral("/out.csv"),
          QStringLiteral("-c"), QStringLiteral("1414=1")},
         0},
        {{QStringLiteral("-l"), home + QStringLiteral("/tree")}, 2},
        {{QStringLiteral("-l")}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramResult r = runner.Run(c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(config)) << FilesBelow(home).join(u' ').toStdString();
    }
    // The per-user configuration is read where it is, and its folder keeps just that file.
    const QString ini = config + QStringLiteral("/ambrelon/ambrelon.ini");
    WriteFile(ini, "\xEF\xBB\xBF[Settings]\r\n1411=1\r\n1413=0\r\n");
    const ProgramResult r =
        runner.Run({QStringLiteral("-l"), home + QStringLiteral("/tree"), home + QStringLiteral("/plain")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/plain.txt")));
    EXPECT_EQ(FilesBelow(config), QStringList{ini});
}

} // namespace
