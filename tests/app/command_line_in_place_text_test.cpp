// Text listings written in place by the built program (into a file with a second name) empty the file first,
// as a shell's ">" would: nothing of a longer earlier file is left after the new listing's end.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

TEST(CommandLineInPlaceText, ALongerEarlierFileLeavesNothingAfterTheListing) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
    WriteFile(home + QStringLiteral("/tree/sub/b.txt"), "bb");
    const QByteArray earlier = QByteArray("earlier listing, longer than the new one\r\n").repeated(5000);
    const struct {
        const char* what;
        const char* type; // the output type's option
        const char* extension;
    } types[] = {
        {"text", "1411=1", ".txt"},
        {"CSV", "1414=1", ".csv"},
        {"HTML", "1413=1", ".html"},
    };
    for (const auto& type : types) {
        SCOPED_TRACE(type.what);
        // No title, program line or summary: two runs over the same tree write the same bytes.
        const auto run = [&](const QString& out) {
            return runner.Run({QStringLiteral("-l"), home + QStringLiteral("/tree"), out,
                               QStringLiteral("-c"), QString::fromLatin1(type.type), QStringLiteral("-c"),
                               QStringLiteral("1420="), QStringLiteral("-c"), QStringLiteral("1519=0"),
                               QStringLiteral("-c"), QStringLiteral("1514=0")});
        };
        // Written beside its place and renamed there: the listing as it should be.
        const QString fresh = home + QStringLiteral("/fresh") + QLatin1String(type.extension);
        const ProgramResult reference = run(fresh);
        ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
        const QByteArray expected = ReadFile(fresh);
        ASSERT_TRUE(expected.contains("b.txt"));
        ASSERT_LT(expected.size(), earlier.size());

        // A second name keeps the file from being replaced: it is written in place.
        const QString out = home + QStringLiteral("/out") + QLatin1String(type.extension);
        const QString second = out + QStringLiteral(".second-name");
        WriteFile(out, earlier);
        ASSERT_EQ(link(QFile::encodeName(out).constData(), QFile::encodeName(second).constData()), 0)
            << strerror(errno);
        const ProgramResult inPlace = run(out);
        ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err.toStdString();
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(out).constData(), &st), 0);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_TRUE(ReadFile(out) == expected) << ReadFile(out).size() << " bytes for " << expected.size();
        EXPECT_TRUE(ReadFile(second) == expected);
    }
}
