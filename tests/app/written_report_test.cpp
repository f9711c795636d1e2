// What a command-line save says it wrote on the descriptor AMBRELON_WRITTEN_FD names (scripts/listing.sh
// names the listing by it): once the listing is in place, "file" and the output as the command line named
// it, with the extension the run added; nothing for a run that wrote no listing, and nothing where the
// descriptor is not one it may write, a standard stream among them: never a byte of it in the listing.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

namespace {

QByteArray FileRecord(const QString& name) {
    return QByteArray("file") + '\0' + QFile::encodeName(name) + '\0';
}

TEST(WrittenReport, TheRunSaysOnceWhatItWroteWhereItMay) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/listed.txt"), "x");
    const QString report = home + QStringLiteral("/report");
    const struct {
        const char* what;
        const char* descriptor; // how the program is started: the variable and its shell redirection
        QString output;
        int exitCode;
        QByteArray said;   // in the report file
        QByteArray stdOut; // on standard output, where the descriptor is that
    } cases[] = {
        {"a file open for writing",
         "AMBRELON_WRITTEN_FD=5 exec 5>report",
         home + QStringLiteral("/out.csv"),
         0,
         FileRecord(home + QStringLiteral("/out.csv")),
         {}},
        {"a relative name, the extension added",
         "AMBRELON_WRITTEN_FD=5 exec 5>report",
         QStringLiteral("sub/n"),
         0,
         FileRecord(QStringLiteral("sub/n.csv")),
         {}},
        {"a pipe",
         "AMBRELON_WRITTEN_FD=5 exec 5>&1",
         QStringLiteral("out.csv"),
         0,
         {},
         FileRecord("out.csv")},
        {"a file open for reading only",
         "AMBRELON_WRITTEN_FD=5 exec 5<report",
         QStringLiteral("out.csv"),
         0,
         {},
         {}},
        {"a folder", "AMBRELON_WRITTEN_FD=5 exec 5<tree", QStringLiteral("out.csv"), 0, {}, {}},
        {"a descriptor not open", "AMBRELON_WRITTEN_FD=5 exec", QStringLiteral("out.csv"), 0, {}, {}},
        {"a number with more after it",
         "AMBRELON_WRITTEN_FD=5x exec 5>report",
         QStringLiteral("out.csv"),
         0,
         {},
         {}},
        {"a run that writes no listing",
         "AMBRELON_WRITTEN_FD=5 exec 5>report",
         QStringLiteral("missing/out.csv"),
         3,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(report);
        WriteFile(report, "");
        QFile::remove(home + QStringLiteral("/sub/n.csv"));
        QFile::remove(home + QStringLiteral("/out.csv"));
        WriteFile(home + QStringLiteral("/sub/.keep"), "");
        runner.StartThrough(QString::fromLatin1(c.descriptor));
        const ProgramResult r = runner.Run({QStringLiteral("-c"), QStringLiteral("1414=1"),
                                            QStringLiteral("-l"), home + QStringLiteral("/tree"), c.output});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(ReadFile(report), c.said);
        EXPECT_EQ(r.out, c.stdOut);
    }
}

// A descriptor that is the output itself (another name of the file, or the output naming the descriptor
// under /proc) is refused before the run with status 2: what the run says it wrote would go over the
// listing's first bytes. The output stays as it was.
TEST(WrittenReport, TheOutputItselfIsRefusedBeforeTheRun) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/listed.txt"), "x");
    const QString same = home + QStringLiteral("/same.csv");
    const QString hardLink = home + QStringLiteral("/hard.csv");
    const QString symbolicLink = home + QStringLiteral("/symbolic.csv");
    const struct {
        const char* what;
        const char* descriptor; // how the program is started: the variable and its shell redirection
        QString output;
    } cases[] = {
        {"the output's own name", "AMBRELON_WRITTEN_FD=5 exec 5<>same.csv", same},
        {"the output named without its extension", "AMBRELON_WRITTEN_FD=5 exec 5<>same.csv",
         QStringLiteral("same")},
        {"the descriptor's name under /proc", "AMBRELON_WRITTEN_FD=5 exec 5<>same.csv",
         QStringLiteral("/proc/self/fd/5")},
        {"the descriptor's name under /dev/fd", "AMBRELON_WRITTEN_FD=5 exec 5>>same.csv",
         QStringLiteral("/dev/fd/5")},
        {"another name of the output", "AMBRELON_WRITTEN_FD=5 exec 5<>hard.csv", same},
        {"a link to the output", "AMBRELON_WRITTEN_FD=5 exec 5<>same.csv", symbolicLink},
        {"a pipe the output names", "AMBRELON_WRITTEN_FD=5 exec 5>&1", QStringLiteral("/dev/fd/5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& path : {same, hardLink, symbolicLink})
            QFile::remove(path);
        WriteFile(same, "old");
        ASSERT_EQ(link(QFile::encodeName(same).constData(), QFile::encodeName(hardLink).constData()), 0);
        ASSERT_EQ(symlink("same.csv", QFile::encodeName(symbolicLink).constData()), 0);
        runner.StartThrough(QString::fromLatin1(c.descriptor));
        const ProgramResult r = runner.Run({QStringLiteral("-c"), QStringLiteral("1414=1"),
                                            QStringLiteral("-l"), home + QStringLiteral("/tree"), c.output});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("AMBRELON_WRITTEN_FD")) << r.err.toStdString();
        EXPECT_EQ(ReadFile(same), "old");
        EXPECT_EQ(r.out, QByteArray());
    }
}

// A standard stream is never taken: a listing written to standard output holds nothing but the listing.
TEST(WrittenReport, AStandardStreamIsNeverTaken) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/listed.txt"), "x");
    runner.StartThrough(QStringLiteral("AMBRELON_WRITTEN_FD=1 exec"));
    const ProgramResult r = runner.Run({QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-l"),
                                        home + QStringLiteral("/tree"), QStringLiteral("/dev/stdout")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("listed.txt")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QByteArray("file\0", 5))) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("\r\n")) << r.out.toStdString();
}

} // namespace
