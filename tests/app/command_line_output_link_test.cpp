// An OUTPUT that is a symbolic link is written through, as a shell's redirection would write it: the file
// at the end of its links gets the listing and the link stays as it was.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LinkCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links; // link (below home) -> its text ("@" = home)
    const char* output;                                     // the OUTPUT given, below home
    const char* written;                                    // the file that gets the listing; null: none
    const char* message;                                    // in the message of a refused run
};

QString Expand(const char* text, const QString& home) {
    return QString::fromUtf8(text).replace(u'@', home);
}

// The files a listing was staged in, left anywhere below home.
QStringList HiddenLeftovers(const QString& home) {
    QStringList found;
    QDirIterator it(home, {QStringLiteral(".*.csv-*")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

QString LinkText(const QString& path) {
    char buffer[4096];
    const ssize_t n = readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QString::fromUtf8(buffer, n);
}

} // namespace

TEST(CommandLineOutputLink, TheListingGoesToTheEndOfTheLinks) {
    const std::vector<LinkCase> cases = {
        {"relative link", {{"lnk/link.csv", "../www/real.csv"}}, "lnk/link.csv", "www/real.csv", nullptr},
        {"absolute link", {{"lnk/link.csv", "@/www/real.csv"}}, "lnk/link.csv", "www/real.csv", nullptr},
        {"link named without its extension",
         {{"lnk/link.csv", "../www/real.csv"}},
         "lnk/link",
         "www/real.csv",
         nullptr},
        {"chain of links",
         {{"lnk/link.csv", "../mid/hop.csv"}, {"mid/hop.csv", "@/www/real.csv"}},
         "lnk/link.csv",
         "www/real.csv",
         nullptr},
        {"link to a missing file",
         {{"lnk/link.csv", "../www/new.csv"}},
         "lnk/link.csv",
         "www/new.csv",
         nullptr},
        {"link into a missing folder",
         {{"lnk/link.csv", "../nowhere/real.csv"}},
         "lnk/link.csv",
         nullptr,
         "nowhere"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRunner runner;
        const QString home = runner.Home();
        WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
        WriteFile(home + QStringLiteral("/tree/sub/b.txt"), "bb");
        WriteFile(home + QStringLiteral("/www/real.csv"), "old listing\r\n");
        for (const auto& [link, text] : c.links) {
            const QString path = home + u'/' + QString::fromUtf8(link);
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_EQ(symlink(QFile::encodeName(Expand(text, home)).constData(),
                              QFile::encodeName(path).constData()),
                      0);
        }
        // The listing the same run writes into a plain file.
        const QStringList options = {QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-c"),
                                     QStringLiteral("1519=0")};
        const ProgramResult plain =
            runner.Run(QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"),
                                   home + QStringLiteral("/plain.csv")} +
                       options);
        ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
        const QByteArray expected = ReadFile(home + QStringLiteral("/plain.csv"));
        ASSERT_TRUE(expected.contains("b.txt"));

        const QString output = home + u'/' + QString::fromUtf8(c.output);
        const ProgramResult r =
            runner.Run(QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), output} + options);
        if (c.written) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(ReadFile(home + u'/' + QString::fromUtf8(c.written)), expected);
        } else {
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_EQ(ReadFile(home + QStringLiteral("/www/real.csv")), "old listing\r\n");
        }
        // Every link is still the link it was.
        for (const auto& [link, text] : c.links)
            EXPECT_EQ(LinkText(home + u'/' + QString::fromUtf8(link)), Expand(text, home)) << link;
        EXPECT_EQ(HiddenLeftovers(home), QStringList());
    }
}

namespace {

// The names in a folder, hidden ones too.
std::string Entries(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join(u' ')
        .toStdString();
}

// How many of the process's open files are the file at path.
} // namespace

// The folder of OUTPUT, reached through a link that is switched to another folder once the run has made its
// staged file there (and before it writes): the listing goes where the run began, replacing the earlier one,
// and the other folder gets nothing.
TEST(CommandLineOutputLink, AFolderLinkSwitchedDuringTheRunDoesNotMoveTheListing) {
    for (int files = 3000, attempt = 0; attempt < 4; ++attempt, files *= 2) {
        ProgramRunner runner;
        const QString home = runner.Home();
        const QString a = home + QStringLiteral("/a");
        const QString b = home + QStringLiteral("/b");
        const QString cur = home + QStringLiteral("/cur");
        for (int i = 0; i < files; ++i)
            WriteFile(home + QStringLiteral("/tree/d%1/f%2.dat").arg(i / 500).arg(i), "x");
        WriteFile(a + QStringLiteral("/out.txt"), "earlier listing\r\n");
        QDir().mkpath(b);
        ASSERT_EQ(symlink("a", QFile::encodeName(cur).constData()), 0);

        QProcess process;
        runner.Start(process,
                     {QStringLiteral("-l"), home + QStringLiteral("/tree"), cur + QStringLiteral("/out.txt"),
                      QStringLiteral("-c"), QStringLiteral("1411=1")});
        ASSERT_TRUE(process.waitForStarted());
        int open = 0;
        for (int waited = 0; open == 0 && waited < 30000 && process.state() == QProcess::Running; ++waited) {
            open = NamelessFilesOpen(process.processId(), a);
            if (open == 0)
                usleep(1000);
        }
        ASSERT_GT(open, 0) << process.readAllStandardError().toStdString();
        SignalProgram(process, SIGSTOP);
        // Only the staging holds the staged file open: nothing has begun to write it yet.
        const bool inTime = NamelessFilesOpen(process.processId(), a) == 1;
        if (inTime) {
            const QString fresh = cur + QStringLiteral(".new");
            ASSERT_EQ(symlink("b", QFile::encodeName(fresh).constData()), 0);
            ASSERT_EQ(rename(QFile::encodeName(fresh).constData(), QFile::encodeName(cur).constData()), 0);
        }
        SignalProgram(process, SIGCONT);
        ASSERT_TRUE(process.waitForFinished(120000));
        if (!inTime)
            continue; // the run was quicker than the look: again over more files
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QByteArray listing = ReadFile(a + QStringLiteral("/out.txt"));
        EXPECT_TRUE(listing.contains("f0.dat") &&
                    listing.contains(QByteArray("f") + QByteArray::number(files - 1)))
            << listing.left(300).toStdString();
        EXPECT_EQ(Entries(a), "out.txt");
        EXPECT_EQ(Entries(b), "");
        return;
    }
    GTEST_SKIP() << "the run began to write before it could be stopped, every time";
}
