// What a command-line run tells on standard error when its listing was written with problems.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <utility>
#include <vector>

namespace {

// The blocks of standard error: each "ambrelon: " heading with the indented lines under it.
std::vector<std::pair<QString, QStringList>> Blocks(const QByteArray& err) {
    std::vector<std::pair<QString, QStringList>> blocks;
    for (const QString& line : QString::fromUtf8(err).split(u'\n')) {
        if (line.startsWith(QLatin1String("ambrelon: ")))
            blocks.push_back({line, {}});
        else if (line.startsWith(QLatin1String("  ")) && !blocks.empty())
            blocks.back().second << line.mid(2);
    }
    return blocks;
}

} // namespace

// A file that could not be read and a problem that left nothing unread: each count stands above the
// lines it counts, in English and in German.
TEST(CommandLineProblems, EachCountStandsAboveTheLinesItCounts) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/plain.txt"), "x");
    // A ZIP cut short (its directory is lost: it could not be read) and one holding a name twice.
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import io, sys, warnings, zipfile\n"
                                  "warnings.simplefilter('ignore')\n"
                                  "whole = io.BytesIO()\n"
                                  "with zipfile.ZipFile(whole, 'w') as z:\n"
                                  "    for i in range(4):\n"
                                  "        z.writestr('f%d.txt' % i, 'x' * 1000)\n"
                                  "data = whole.getvalue()\n"
                                  "open(sys.argv[1] + '/cut.zip', 'wb').write(data[:len(data) // 2])\n"
                                  "with zipfile.ZipFile(sys.argv[1] + '/twice.zip', 'w') as z:\n"
                                  "    z.writestr('a.txt', 'one')\n"
                                  "    z.writestr('a.txt', 'two')\n"),
                   tree}),
              0);
    const struct {
        const char* language;
        QString unread;
        QString others;
    } cases[] = {
        {"English", QStringLiteral("ambrelon: 1 file or folder could not be read:"),
         QStringLiteral("ambrelon: the listing was written, with these problems:")},
        {"German", QStringLiteral("ambrelon: 1 Datei oder Ordner konnte nicht gelesen werden:"),
         QStringLiteral("ambrelon: die Liste wurde geschrieben, mit diesen Problemen:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const ProgramResult r =
            runner.Run({QStringLiteral("-j"), QString::fromLatin1(c.language), QStringLiteral("-l"), tree,
                        runner.Home() + QStringLiteral("/out.csv"), QStringLiteral("-c"),
                        QStringLiteral("1414=1"), QStringLiteral("-c"), QStringLiteral("1518=1")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto blocks = Blocks(r.err);
        ASSERT_EQ(blocks.size(), 2u) << r.err.toStdString();
        EXPECT_EQ(blocks[0].first, c.unread);
        ASSERT_EQ(blocks[0].second.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(blocks[0].second[0].startsWith(tree + QStringLiteral("/cut.zip: ")))
            << r.err.toStdString();
        EXPECT_EQ(blocks[1].first, c.others);
        ASSERT_EQ(blocks[1].second.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(blocks[1].second[0].startsWith(tree + QStringLiteral("/twice.zip/a.txt: ")))
            << r.err.toStdString();
    }
}
