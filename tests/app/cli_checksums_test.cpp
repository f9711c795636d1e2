/*
 * Runs a CSV listing of a four-file tree with every checksum column on, then checks each file
 * row's digests against those rhash prints for the same file. Each digest's column is found by its
 * name in the header line, so column order does not matter. Folder rows are only required to have
 * a digest in every checksum column. The test is skipped when rhash cannot be run.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRandomGenerator>
#include <QStringList>

namespace {

// Checksum columns switched on by their control ids, the directory-hashes box, and the CSV output type.
const QStringList kChecksumOverrides = {"1413=0", "1414=1", "1218=1", "1219=1", "1280=1", "1684=1",
                                        "1683=1", "1718=1", "1717=1", "1548=1", "1549=1"};
const QStringList kDigestNames = {"CRC32",    "MD5",      "SHA1",     "Whirlpool",
                                  "SHA2-256", "SHA2-512", "SHA3-256", "SHA3-512"};
// The fields are in the order of kDigestNames, so the k-th word rhash prints belongs to the k-th
// name.
const char* kRhashFormat = "%C %M %H %W %{sha-256} %{sha-512} %{sha3-256} %{sha3-512}";

QStringList SplitCsvLine(const QString& line) {
    // The fixture's names hold no separator or quote, so a plain split is enough here.
    return line.split(u';');
}

} // namespace

TEST(CommandLineChecksums, EveryFileShowsTheDigestsRhashComputes) {
    if (RunTool(QStringLiteral("rhash"), {QStringLiteral("--version")}).isEmpty())
        GTEST_SKIP() << "rhash is not installed";
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    // 3 MiB and 17 bytes, so the content does not end on a power-of-two boundary; the fixed seed
    // below makes it the same on every run.
    QByteArray random(3 * 1024 * 1024 + 17, '\0');
    QRandomGenerator gen(42);
    for (char& c : random)
        c = static_cast<char>(gen.bounded(256));
    const QMap<QString, QByteArray> files = {{"empty.bin", QByteArray()},
                                             {"one.txt", "x"},
                                             {"random.bin", random},
                                             {"sub/inner.txt", "inner text\n"}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        WriteFile(tree + u'/' + it.key(), it.value());

    QStringList args = {QStringLiteral("-l"), tree, runner.Home() + QStringLiteral("/out.csv")};
    for (const QString& o : kChecksumOverrides)
        args << QStringLiteral("-c") << o;
    const ProgramResult r = runner.Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QStringList lines =
        QString::fromUtf8(ReadFile(runner.Home() + QStringLiteral("/out.csv"))).split(QStringLiteral("\r\n"));
    // The last line starting "Name;" is taken as the header, since the loop keeps overwriting it.
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("Name;")))
            header = i;
    ASSERT_GE(header, 0) << "no column header line";
    const QStringList names = SplitCsvLine(lines[header]);
    QMap<QString, QStringList> rows;
    // Rows are keyed by their first field: a file row's name without its folder, a folder row's
    // path starting with '/'. Two files with one name would share a key, which the fixture's names
    // avoid.
    for (qsizetype i = header + 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            rows[SplitCsvLine(lines[i]).value(0)] = SplitCsvLine(lines[i]);

    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QString leaf = it.key().section(u'/', -1);
        ASSERT_TRUE(rows.contains(leaf));
        const QStringList expected =
            QString::fromUtf8(
                RunTool(QStringLiteral("rhash"), {QStringLiteral("--printf"),
                                                  QString::fromLatin1(kRhashFormat), tree + u'/' + it.key()}))
                .trimmed()
                .split(u' ');
        ASSERT_EQ(expected.size(), kDigestNames.size());
        for (qsizetype k = 0; k < kDigestNames.size(); ++k) {
            const qsizetype col = names.indexOf(kDigestNames[k]);
            ASSERT_GE(col, 0) << kDigestNames[k].toStdString();
            // Both sides are upper-cased, so hex digits compare whatever case either tool writes
            // them in.
            EXPECT_EQ(rows[leaf].value(col).toUpper().toStdString(), expected[k].toUpper().toStdString())
                << kDigestNames[k].toStdString();
        }
    }
    // Folder rows carry digests of their own (their order rule is tested with the checksum job).
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (!it.key().startsWith(u'/'))
            continue;
        // A column missing from the header gives index -1, and value(-1) an empty string, so the
        // check fails.
        for (const QString& name : kDigestNames)
            EXPECT_FALSE(it.value().value(names.indexOf(name)).isEmpty())
                << it.key().toStdString() << " " << name.toStdString();
    }
}
