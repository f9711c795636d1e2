// What a command-line listing holds of links, of its own output, of selected archives and of what could
// not be read, checked against find, md5sum and the language files.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A CSV listing (folder rows then their files) compared with find: each folder that find walks (with -L
// when directory links are followed) holds its entries as find without -L reports them, a link with its
// own size; a link to a folder that find -L does not walk (a loop) is listed as the link. Each folder row
// counts its files and, for the top folder, the bytes of everything listed.
const char* kCompareWithFind = R"PY(
import csv, os, subprocess, sys
listing, tree, follow = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
def find(*args):
    return subprocess.run(['find', *args], capture_output=True, text=True).stdout.splitlines()
walked = set(find(*(['-L'] if follow else []), tree, '-type', 'd', '-printf', '%p\n'))
expected = {}
for folder in walked:
    rows = []
    for line in find(folder + '/', '-mindepth', '1', '-maxdepth', '1', '-printf', '%y\t%Y\t%f\t%s\n'):
        kind, target, name, size = line.split('\t')
        if kind == 'd' or (follow and kind == 'l' and target == 'd' and os.path.join(folder, name) in walked):
            continue
        rows.append((name, int(size)))
    expected[folder] = sorted(rows)
text = open(listing, encoding='utf-8-sig', newline='').read()
rows = [r for r in csv.reader(text.splitlines(), delimiter=';') if r]
assert rows[0][:3] == ['Name', 'Count', 'Size'], rows[0]
got, counts, sizes, current = {}, {}, {}, None
for name, count, size, *rest in rows[1:]:
    if name.endswith('/'):
        current = name.rstrip('/')
        got[current], counts[current], sizes[current] = [], int(count), int(size)
    else:
        got[current].append((name, int(size)))
got = {k: sorted(v) for k, v in got.items()}
assert got == expected, (got, expected)
for folder, files in expected.items():
    assert counts[folder] == len(files), (folder, counts[folder], files)
total = sum(size for files in expected.values() for _, size in files)
assert sizes[tree] == total, (sizes[tree], total)
)PY";

class CommandLineScan : public ::testing::Test {
protected:
    void SetUp() override { m_tree = m_runner.Home() + QStringLiteral("/tree"); }
    QString Path(const char* name) const { return m_runner.Home() + u'/' + QString::fromUtf8(name); }
    static void Link(const QString& target, const QString& link) {
        ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    }
    // Runs the program as an unprivileged user when the test runs as root, who reads every file.
    ProgramResult RunUnprivileged(QStringList args) {
        for (const QString& path : {m_runner.Home(), m_tree})
            chmod(QFile::encodeName(path).constData(), 0755);
        chmod(QFile::encodeName(m_runner.Home() + QStringLiteral("/tmp")).constData(), 01777);
        QString program = m_runner.Program();
        if (geteuid() == 0) {
            args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), program} +
                   args;
            program = QStringLiteral("setpriv");
        }
        QProcess process;
        process.setProcessEnvironment(m_runner.Environment());
        process.setWorkingDirectory(m_runner.Home() + QStringLiteral("/tmp"));
        process.start(program, args);
        ProgramResult result;
        result.crashed = !process.waitForFinished(60000);
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    ProgramRunner m_runner;
    QString m_tree;
};

const QStringList kCsvRows = {QStringLiteral("-c"),    QStringLiteral("1414=1"), QStringLiteral("-c"),
                              QStringLiteral("1420="), QStringLiteral("-c"),     QStringLiteral("1519=0"),
                              QStringLiteral("-c"),    QStringLiteral("1514=0"), QStringLiteral("-c"),
                              QStringLiteral("1252=0")};

// A link is listed as the entry it is, with its own size (a file and a link to it are not counted twice),
// and a folder link is entered only when directory links are followed; a link back into a folder above
// is then listed as the link and reported.
TEST_F(CommandLineScan, LinksAreListedAsTheEntriesTheyAre) {
    WriteFile(m_tree + QStringLiteral("/big.bin"), QByteArray(100000, 'b'));
    WriteFile(m_tree + QStringLiteral("/sub/f.txt"), "seven\n.");
    Link(QStringLiteral("big.bin"), m_tree + QStringLiteral("/link.bin"));
    Link(QStringLiteral("nowhere"), m_tree + QStringLiteral("/dangling"));
    Link(QStringLiteral(".."), m_tree + QStringLiteral("/sub/up"));
    Link(QStringLiteral("sub"), m_tree + QStringLiteral("/dirlink"));
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "directory links followed" : "directory links not followed");
        const QString out = Path(follow ? "followed.csv" : "plain.csv");
        const ProgramResult r = m_runner.Run(QStringList{QStringLiteral("-l"), m_tree, out} + kCsvRows +
                                             QStringList{QStringLiteral("-c"), follow ? "1689=1" : "1689=0"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(kCompareWithFind), out, m_tree,
                      follow ? QStringLiteral("1") : QStringLiteral("0")});
        ASSERT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        if (follow) {
            const QString err = QString::fromUtf8(r.err);
            EXPECT_TRUE(
                err.contains(m_tree + QStringLiteral("/sub/up: not entered: it leads back into ") + m_tree))
                << r.err.toStdString();
            EXPECT_TRUE(err.contains(
                m_tree + QStringLiteral("/dirlink/up: not entered: it leads back into ") + m_tree))
                << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
}

// A listing saved inside the folder it lists holds neither its own temporary file nor the listing.
TEST_F(CommandLineScan, AListingSavedInTheListedFolderLeavesItselfOut) {
    WriteFile(m_tree + QStringLiteral("/a.txt"), "a\n");
    const QString out = m_tree + QStringLiteral("/out.csv");
    const ProgramResult r = m_runner.Run(QStringList{QStringLiteral("-l"), m_tree, out} + kCsvRows);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QStringList rows = QString::fromUtf8(ReadFile(out)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(rows.size(), 4) << rows.join(u'|').toStdString(); // header, folder, a.txt, the last line end
    EXPECT_TRUE(rows[1].startsWith(m_tree + QStringLiteral("/;1;2;"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("a.txt;;2;"))) << rows[2].toStdString();
    EXPECT_EQ(QDir(m_tree).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt", "out.csv"}));
}

// Selected archives are listed by their contents and are no folders that could not be read.
TEST_F(CommandLineScan, SelectedArchivesAreNoUnreadableFolders) {
    QByteArray selection;
    for (int i = 0; i < 4; ++i) {
        const QString zip = Path("x%1.zip").arg(i);
        ASSERT_FALSE(
            RunTool(QStringLiteral("python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                    "    z.writestr('a/b.txt', 'hello'); z.writestr('c.txt', 'x' * 10)\n"
                                    "print('ok')"),
                     zip})
                .isEmpty());
        selection += "3|" + zip.toUtf8() + "\n";
    }
    WriteFile(Path("s.ams"), selection);
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-l"), Path("s.ams"), Path("o.csv"), QStringLiteral("-c"),
                      QStringLiteral("1414=1"), QStringLiteral("-c"), QStringLiteral("1420=")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QByteArray csv = ReadFile(Path("o.csv"));
    EXPECT_TRUE(csv.contains("Directories: 8, Files: 8, Size: 60 B\r\n")) << csv.toStdString();
    EXPECT_EQ(csv.count("\r\nb.txt;;5;"), 4) << csv.toStdString();
}

// The summary's count of what could not be read is in the listing's language, as the language file
// translates the program's own text.
TEST_F(CommandLineScan, UnreadCountIsTranslated) {
    WriteFile(m_tree + QStringLiteral("/locked/secret.txt"), "s");
    WriteFile(m_tree + QStringLiteral("/a.txt"), "a");
    chmod(QFile::encodeName(m_tree + QStringLiteral("/locked")).constData(), 0);
    const QString out = m_runner.Home() + QStringLiteral("/tmp/de.csv");
    const ProgramResult r =
        RunUnprivileged({QStringLiteral("-j"), QStringLiteral("German"), QStringLiteral("-l"), m_tree, out,
                         QStringLiteral("-c"), QStringLiteral("1414=1")});
    chmod(QFile::encodeName(m_tree + QStringLiteral("/locked")).constData(), 0755);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QString bin = QStringLiteral(AM_BIN_DIR);
    const QByteArray json =
        RunTool(QStringLiteral("python3"),
                {QStringLiteral(AM_SOURCE_DIR "/tests/tools/language_texts.py"), QStringLiteral("expect"),
                 bin + QStringLiteral("/Reference.ini"), bin + QStringLiteral("/German.lng")});
    const QJsonObject texts = QJsonDocument::fromJson(json).object();
    const auto hint = [&texts](const char* id) {
        return texts.value(QLatin1String(id)).toObject().value(QStringLiteral("hint")).toString();
    };
    const QString unread = hint("5034");
    ASSERT_FALSE(unread.isEmpty());
    EXPECT_NE(unread, QStringLiteral("Could not be read")) << "German.lng translates it";
    const QString csv = QString::fromUtf8(ReadFile(out));
    EXPECT_TRUE(csv.contains(hint("5002") + QStringLiteral(": 2, ") + hint("5001") + QStringLiteral(": 1, ")))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(", ") + unread + QStringLiteral(": 1\r\n"))) << csv.toStdString();
}

// The summary on standard error of what could not be read, or of other problems, is in the language -j
// names: one, two unreadable folders, and a name stored twice in an archive (a problem, nothing unread).
TEST_F(CommandLineScan, ProblemSummaryIsInTheLanguage) {
    const struct {
        const char* name;
        int locked;
        bool archive;
        QString english;
        QString german;
    } cases[] = {
        {"one", 1, false, QStringLiteral("ambrelon: 1 file or folder could not be read:\n"),
         QStringLiteral("ambrelon: 1 Datei oder Ordner konnte nicht gelesen werden:\n")},
        {"two", 2, false, QStringLiteral("ambrelon: 2 files or folders could not be read:\n"),
         QStringLiteral("ambrelon: 2 Dateien oder Ordner konnten nicht gelesen werden:\n")},
        {"repeated archive entry", 0, true,
         QStringLiteral("ambrelon: the listing was written, with these problems:\n"),
         QStringLiteral("ambrelon: die Liste wurde geschrieben, mit diesen Problemen:\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_tree).removeRecursively();
        WriteFile(m_tree + QStringLiteral("/a.txt"), "a");
        for (int i = 0; i < c.locked; ++i) {
            const QString locked = m_tree + QStringLiteral("/locked%1").arg(i);
            WriteFile(locked + QStringLiteral("/secret.txt"), "s");
            chmod(QFile::encodeName(locked).constData(), 0);
        }
        if (c.archive) {
            ASSERT_FALSE(
                RunTool(QStringLiteral("python3"),
                        {QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                        "    z.writestr('b.txt', 'one'); z.writestr('b.txt', 'two')\n"
                                        "print('ok')"),
                         m_tree + QStringLiteral("/twice.zip")})
                    .isEmpty());
        }
        const QStringList args = {QStringLiteral("-l"),
                                  m_tree,
                                  m_runner.Home() + QStringLiteral("/tmp/o.csv"),
                                  QStringLiteral("-c"),
                                  QStringLiteral("1414=1"),
                                  QStringLiteral("-c"),
                                  QStringLiteral("1518=1")};
        const ProgramResult english = RunUnprivileged(args);
        const ProgramResult german =
            RunUnprivileged(QStringList{QStringLiteral("-j"), QStringLiteral("German")} + args);
        for (int i = 0; i < c.locked; ++i)
            chmod(QFile::encodeName(m_tree + QStringLiteral("/locked%1").arg(i)).constData(), 0755);
        ASSERT_EQ(english.exitCode, 0) << english.err.toStdString();
        ASSERT_EQ(german.exitCode, 0) << german.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(english.err).startsWith(c.english)) << english.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(german.err).startsWith(c.german)) << german.err.toStdString();
    }
}

// The problems of a German run name their steps, and the engine's own reasons, in German: an unreadable
// folder, a file that cannot be examined, one that cannot be read for its checksum, a link back into a
// folder above, and listings in each folder, one refused over a foreign file, one that cannot be written.
TEST_F(CommandLineScan, ProblemStepsAreInTheLanguage) {
    WriteFile(m_tree + QStringLiteral("/a.txt"), "a");
    WriteFile(m_tree + QStringLiteral("/locked/secret.txt"), "s");
    WriteFile(m_tree + QStringLiteral("/unsearchable/hidden.txt"), "h");
    WriteFile(m_tree + QStringLiteral("/unread.txt"), "u");
    WriteFile(m_tree + QStringLiteral("/sub/_thisdir.txt"), "someone else's notes\n");
    Link(QStringLiteral(".."), m_tree + QStringLiteral("/sub/up"));
    const struct {
        const char* path;
        mode_t mode;
    } modes[] = {{"/locked", 0}, {"/unsearchable", 0444}, {"/unread.txt", 0}};
    for (const auto& m : modes)
        chmod(QFile::encodeName(m_tree + QLatin1String(m.path)).constData(), m.mode);
    QStringList args = {QStringLiteral("-l"), m_tree, m_runner.Home() + QStringLiteral("/tmp/o.txt")};
    for (const char* option : {"1411=1", "1426=1", "1219=1", "1689=1"})
        args << QStringLiteral("-c") << QString::fromLatin1(option);
    const ProgramResult english = RunUnprivileged(args);
    const ProgramResult german =
        RunUnprivileged(QStringList{QStringLiteral("-j"), QStringLiteral("German")} + args);
    for (const char* path : {"/locked", "/unsearchable"})
        chmod(QFile::encodeName(m_tree + QLatin1String(path)).constData(), 0755);
    chmod(QFile::encodeName(m_tree + QStringLiteral("/unread.txt")).constData(), 0644);
    // Listings refused in some folders are problems of the run, which ends as done, in either language.
    ASSERT_FALSE(english.crashed);
    ASSERT_FALSE(german.crashed);
    EXPECT_EQ(english.exitCode, 0) << english.err.toStdString();
    EXPECT_EQ(german.exitCode, 0) << german.err.toStdString();

    const QString t = m_tree;
    const struct {
        const char* name;
        QString english;
        QString german;
    } lines[] = {
        {"unreadable folder", t + QStringLiteral("/locked: reading the folder: Permission denied"),
         t + QStringLiteral("/locked: Lesen des Ordners: Permission denied")},
        {"file not examined",
         t + QStringLiteral("/unsearchable/hidden.txt: examining the file: Permission denied"),
         t + QStringLiteral("/unsearchable/hidden.txt: Untersuchen der Datei: Permission denied")},
        {"checksum", t + QStringLiteral("/unread.txt: computing checksums: Permission denied"),
         t + QStringLiteral("/unread.txt: Berechnen der Pr\u00FCfsummen: Permission denied")},
        {"loop", t + QStringLiteral("/sub/up: not entered: it leads back into ") + t,
         t + QStringLiteral("/sub/up: nicht durchsucht: f\u00FChrt zur\u00FCck in ") + t},
        {"foreign file",
         QStringLiteral("Not overwritten: \"") + t +
             QStringLiteral("/sub/_thisdir.txt\" belongs to another user"),
         QStringLiteral("Nicht \u00FCberschrieben: \u201E") + t +
             QStringLiteral("/sub/_thisdir.txt\u201C geh\u00F6rt einem anderen Benutzer")},
        {"listing not written",
         QStringLiteral("Cannot write \"") + t + QStringLiteral("/locked/_thisdir.txt\": Permission denied"),
         QStringLiteral("\u201E") + t +
             QStringLiteral("/locked/_thisdir.txt\u201C kann nicht geschrieben werden: Permission denied")},
    };
    const QString englishErr = QString::fromUtf8(english.err);
    const QString germanErr = QString::fromUtf8(german.err);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        EXPECT_TRUE(englishErr.contains(line.english)) << english.err.toStdString();
        EXPECT_TRUE(germanErr.contains(line.german)) << german.err.toStdString();
    }
}

// Checksums: a file and a link to it carry what md5sum computes; a link to a folder, a dangling link, a
// FIFO and the entries of an archive hold no data to read and leave their cells empty without a word; a
// file that cannot be read is reported with its path and reason, and the listing is still written.
TEST_F(CommandLineScan, ChecksumsLeaveWhatHoldsNoDataEmptyAndReportWhatCannotBeRead) {
    WriteFile(m_tree + QStringLiteral("/f.txt"), "data\n");
    WriteFile(m_tree + QStringLiteral("/sub/g.txt"), "more\n");
    WriteFile(m_tree + QStringLiteral("/secret.txt"), "hidden\n");
    Link(QStringLiteral("f.txt"), m_tree + QStringLiteral("/to-f"));
    Link(QStringLiteral("sub"), m_tree + QStringLiteral("/to-sub"));
    Link(QStringLiteral("nowhere"), m_tree + QStringLiteral("/dangling"));
    ASSERT_EQ(mkfifo(QFile::encodeName(m_tree + QStringLiteral("/fifo")).constData(), 0644), 0);
    ASSERT_FALSE(
        RunTool(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('in.txt', 'x')\n"
                                "print('ok')"),
                 m_tree + QStringLiteral("/a.zip")})
            .isEmpty());
    const QString md5 =
        QString::fromLatin1(RunTool(QStringLiteral("md5sum"), {m_tree + QStringLiteral("/f.txt")}).left(32));
    ASSERT_EQ(md5.size(), 32);
    chmod(QFile::encodeName(m_tree + QStringLiteral("/secret.txt")).constData(), 0);
    const QString out = m_runner.Home() + QStringLiteral("/tmp/sums.csv");
    const ProgramResult r = RunUnprivileged(QStringList{QStringLiteral("-l"), m_tree, out} + kCsvRows +
                                            QStringList{QStringLiteral("-c"), QStringLiteral("1219=1"),
                                                        QStringLiteral("-c"), QStringLiteral("1518=1"),
                                                        QStringLiteral("-c"), QStringLiteral("1402=0")});
    chmod(QFile::encodeName(m_tree + QStringLiteral("/secret.txt")).constData(), 0644);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.err).trimmed(),
              QStringLiteral("ambrelon: 1 file or folder could not be read:\n  ") + m_tree +
                  QStringLiteral("/secret.txt: computing checksums: Permission denied"));
    QStringList rows = QString::fromUtf8(ReadFile(out)).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"));
    rows.removeAll(QString());
    std::map<QString, QString> sums; // name -> MD5 cell
    for (const QString& row : rows.mid(1))
        sums[row.section(u';', 0, 0)] = row.section(u';', -1);
    const std::map<QString, QString> expected = {
        {"f.txt", md5}, {"to-f", md5},  {"to-sub", ""},     {"dangling", ""},
        {"fifo", ""},   {"in.txt", ""}, {"secret.txt", ""}, {"g.txt", sums["g.txt"]}};
    EXPECT_EQ(sums, expected);
    EXPECT_EQ(sums["g.txt"].size(), 32);
}

} // namespace
