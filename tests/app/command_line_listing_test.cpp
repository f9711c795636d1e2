/*
 * End-to-end tests run the built program on a small tree under the runner's home and check its CSV
 * and text listings against what find reports for the same files, using the embedded Python
 * script. The fixture builds the tree in SetUp, and Compare passes the script the kind, the
 * listing and the tree, failing on a nonzero exit. The tests cover each output type, command-line
 * overrides against a configuration file, configuration separators that are not taken, and a
 * SIGTERM stop that leaves no file behind.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace {

// A CSV or text listing of the tree compared with what find says of the same files.
const char* kCompare = R"PY(
import csv, subprocess, sys
kind, listing, tree = sys.argv[1], sys.argv[2], sys.argv[3]
found = subprocess.run(['find', tree, '-type', 'f', '-printf', '%f\t%s\n'], capture_output=True, text=True,
                       check=True).stdout.splitlines()
expected = sorted(tuple(line.split('\t')) for line in found)
text = open(listing, encoding='utf-8-sig', newline='').read()
assert '\r\n' in text and '\n' not in text.replace('\r\n', ''), 'lines end with CR LF'
if kind == 'csv':
    rows = list(csv.reader(text.splitlines(), delimiter=';'))
    assert rows[0] == ['Name', 'Size', 'Last write date', 'Attributes'], rows[0]
    got = sorted((r[0], r[1]) for r in rows[1:] if r)
    assert got == expected, (got, expected)
else:
    lines = text.splitlines()
    for name, size in expected:
        assert any(l.startswith(name + ' ') and (' ' + size + ' ') in l for l in lines), (name, size)
)PY";

// Each test gets its own runner, so its home and tree start fresh.
class CommandLineListing : public ::testing::Test {
protected:
    // The names with a space, a quote and a semicolon make the CSV quote fields that python's csv
    // reader must split back exactly.
    void SetUp() override {
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        WriteFile(m_tree + QStringLiteral("/a.txt"), "hello\n");
        WriteFile(m_tree + QStringLiteral("/b c.csv"), "x;y\n");
        WriteFile(m_tree + QStringLiteral("/sub/deep.bin"), QByteArray(1000, '\0'));
        WriteFile(m_tree + QStringLiteral("/sub/quo\"te;semi.txt"), "q");
        // The empty folder must add no row: find -type f lists only the four files, and the script
        // compares the sorted (name, size) rows for exact equality.
        QDir().mkpath(m_tree + QStringLiteral("/empty"));
    }
    // Resolves a name against the runner's home, where the listings and the configuration are
    // written.
    QString Path(const char* name) const { return m_runner.Home() + u'/' + QString::fromUtf8(name); }
    // The script takes kind, listing and tree as argv[1] to argv[3]; a failed assert exits nonzero
    // and its message goes to stderr, which the expectation prints.
    void Compare(const char* kind, const QString& listing) {
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kCompare),
                                                 QString::fromLatin1(kind), listing, m_tree});
        ASSERT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }

    ProgramRunner m_runner;
    QString m_tree;
};

// File rows only, no title, program line or summary, sizes without separators.
const QStringList kPlainRows = {QStringLiteral("-c"),     QStringLiteral("1420="),  QStringLiteral("1519=0"),
                                QStringLiteral("1514=0"), QStringLiteral("1402=0"), QStringLiteral("1252=0")};

TEST_F(CommandLineListing, EachOutputTypeListsTheTree) {
    const struct {
        const char* kind;
        const char* type;
        const char* output;
        const char* written;
    } cases[] = {{"csv", "1414=1", "out", "out.csv"}, {"text", "1411=1", "out.TXT", "out.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // kPlainRows ends with "-c" options, and the type's option is appended after them.
        const ProgramResult r = m_runner.Run(QStringList{QStringLiteral("-l"), m_tree, Path(c.output)} +
                                             kPlainRows + QStringList{QString::fromLatin1(c.type)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_TRUE(QFileInfo::exists(Path(c.written)));
        Compare(c.kind, Path(c.written));
    }
    // Nothing but the listings is left beside them.
    EXPECT_EQ(QDir(m_runner.Home()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(CommandLineListing, OverridesWinOverTheConfiguration) {
    // The configuration, with a UTF-8 BOM and CR LF lines, chooses text output and the title "From
    // file"; the -c options choose CSV and the title "Override".
    WriteFile(Path("conf.amc"), "\xEF\xBB\xBF[Settings]\r\n1411=1\r\n1413=0\r\n1420=From file\r\n1402=1\r\n");
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-o"), Path("conf.amc"), QStringLiteral("-l"), m_tree, Path("listing"),
                      QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("1420=Override"),
                      QStringLiteral("1519=0"), QStringLiteral("1514=0"), QStringLiteral("1402=0"),
                      QStringLiteral("1252=0")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray text = ReadFile(Path("listing.csv"));
    // The title override is the listing's first line, right after the BOM and before the CSV
    // header.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBFOverride\r\nName;Size;")) << text.left(80).toStdString();
    // The configuration's text type is not written as well.
    EXPECT_FALSE(QFileInfo::exists(Path("listing.txt")));
}

// A configuration's CSV separator that cannot separate fields (none, or the quote) leaves the separator as
// it was: python's csv module reads the listing's fields with ";".
TEST_F(CommandLineListing, AConfigurationsSeparatorThatCannotSeparateIsNotTaken) {
    // Both an empty separator and the quote are tried, each through its own configuration file.
    for (const char* separator : {"", "\""}) {
        SCOPED_TRACE(separator);
        WriteFile(Path("conf.amc"),
                  QByteArray("\xEF\xBB\xBF[Settings]\r\n1414=1\r\n1424=") + separator + "\r\n");
        // Removing the previous iteration's listing keeps Compare from reading a stale file if
        // this run writes none.
        QFile::remove(Path("listing.csv"));
        const ProgramResult r = m_runner.Run(QStringList{QStringLiteral("-o"), Path("conf.amc"),
                                                         QStringLiteral("-l"), m_tree, Path("listing.csv")} +
                                             kPlainRows);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        Compare("csv", Path("listing.csv"));
    }
}

// The 40 folders of 800 empty files, 32,000 in all, keep the run going past the signal.
TEST_F(CommandLineListing, SigtermStopsALongRun) {
    // Enough files that the run lasts well beyond the moment the signal comes.
    for (int d = 0; d < 40; ++d) {
        const QString folder = m_tree + QStringLiteral("/many/d%1").arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < 800; ++f)
            WriteFile(folder + QStringLiteral("/f%1.dat").arg(f), QByteArray());
    }
    QProcess process;
    m_runner.Start(process, {QStringLiteral("-l"), m_tree, Path("long.csv"), QStringLiteral("-c"),
                             QStringLiteral("1414=1")});
    ASSERT_TRUE(process.waitForStarted());
    // The run has started once it stages the listing beside it; the program must still be running then
    // (a run that ended first fails the wait).
    while (NamelessFilesOpen(process.processId(), m_runner.Home()) == 0)
        ASSERT_FALSE(process.waitForFinished(10)) << process.readAllStandardError().toStdString();
    // The signal is sent only after a nameless file is seen open, so the stop falls during
    // staging.
    SignalProgram(process, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    // A stop ends normally with exit code 1 and exactly this one line on stderr.
    EXPECT_EQ(err, QByteArray("ambrelon: The listing was stopped.\n"));
    // Nothing half-written is left, under its name or a temporary one.
    EXPECT_EQ(QDir(m_runner.Home()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
