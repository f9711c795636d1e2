// What a command-line save says it wrote on the descriptor AMBRELON_WRITTEN_FD names (scripts/listing.sh
// names the listing by it): once the listing is in place, "file" and the output as the command line named
// it, with the extension the run added; nothing for a run that wrote no listing, and nothing where the
// descriptor is not one it may write, a standard stream among them: never a byte of it in the listing.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QFile>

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
