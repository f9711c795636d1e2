// An OUTPUT that is a symbolic link is written through, as a shell's redirection would write it: the file
// at the end of its links gets the listing and the link stays as it was.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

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
