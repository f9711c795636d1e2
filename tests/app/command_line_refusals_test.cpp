// Command lines whose values the program would not act on are refused with status 2 and a message naming
// the value, and nothing is listed; the lines that the file manager's menu builds are taken.
#include "options/model/OptionTable.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

class CommandLineRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(Path("tree/a.txt"), "hello\n");
        WriteFile(Path("quick.amc"), "[Settings]\r\n1414=1\r\n");
    }
    QString Path(const char* name) const { return m_runner.Home() + u'/' + QString::fromUtf8(name); }
    // Listings written beside the tree: none is expected from a refused line.
    QStringList Listings() const {
        return QDir(m_runner.Home())
            .entryList({QStringLiteral("*.csv"), QStringLiteral("*.txt")}, QDir::Files);
    }

    // The run was refused with status 2, a message holding message, and no listing.
    void ExpectRefused(const ProgramResult& r, const QString& message) const {
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(message)) << r.err.toStdString();
        EXPECT_TRUE(Listings().isEmpty()) << Listings().join(u' ').toStdString();
    }

    ProgramRunner m_runner;
};

TEST_F(CommandLineRefusals, ValuesNoSwitchReadsAreRefused) {
    const QString tree = Path("tree");
    const struct {
        QStringList args;
        const char* message; // a part of what standard error says
    } cases[] = {
        // A listing reads a selection and an output: a third value would land in the mail's subject.
        {{"-l", tree, Path("out.csv"), "extra", "-c", "1414=1"},
         "\"extra\": -l takes a selection and an output file"},
        // One listing per run: a second listing switch would be dropped, with or without values.
        {{"-l", tree, Path("a.csv"), "-l", tree, Path("b.csv"), "-c", "1414=1"}, "-l is given twice"},
        {{"-l", tree, Path("again.csv"), "-l", "-c", "1414=1"}, "-l is given twice"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-l"}, "-l is given twice"},
        {{"-l", tree, Path("out.csv"), "-e", "a@b.c", "-c", "1414=1"}, "-e after -l"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-e"}, "-e after -l"},
        // A switch that takes a value and has none.
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-c"}, "No KEY=VALUE pair was given"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-j"}, "No language was given"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-o"}, "No configuration file was given"},
        {{"-o", "-l", tree, Path("out.csv"), "-c", "1414=1"}, "No configuration file was given"},
        {{"-e", tree, "a@b.c", "Subject", "extra", "-c", "1414=1"}, "\"extra\": -e takes a selection"},
        // A check box left as it is: no value, or no "=".
        {{"-l", tree, Path("out.csv"), "-c", "1414="}, "-c 1414=: the option takes 0 or 1"},
        {{"-l", tree, Path("out.csv"), "-c", "1414"}, "-c 1414: the option takes 0 or 1"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "1413"}, "-c 1413: the option takes 0 or 1"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=abc"}, "-c 1414=abc: the option takes 0 or 1"},
        // A CSV separator that cannot separate fields: rows would read as one field each.
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-c", "1424="},
         "-c 1424=: the option takes one character, neither a double quote nor a line break"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-c", "1424=\""}, "-c 1424=\": the option takes"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-c", "1424=\r"}, "-c 1424=\\r: the option takes"},
        {{"-l", tree, Path("out.csv"), "-c", "1414=1", "-c", "1424=\n"}, "-c 1424=\\n: the option takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramResult r = m_runner.Run(c.args);
        ExpectRefused(r, QString::fromUtf8(c.message));
        EXPECT_TRUE(r.err.contains("Try 'ambrelon --help'")) << r.err.toStdString();
    }
}

TEST_F(CommandLineRefusals, LinesThatAreActedOnAreTaken) {
    const QString tree = Path("tree");
    // The file manager's line: the selection, its quick configuration and -r. Without a display no save
    // dialog can ask for the file, which the run (not the command line) says.
    WriteFile(Path("sel.ams"), "\xEF\xBB\xBF"
                               "3|" +
                                   tree.toUtf8() + "\r\n");
    ProgramResult r = m_runner.Run({"-l", Path("sel.ams"), "-o", Path("quick.amc"), "-r"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the save dialog cannot be shown")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Try 'ambrelon --help'")) << r.err.toStdString();

    const struct {
        QStringList args;
        const char* listing;
    } cases[] = {
        {{"-l", tree, Path("out"), "-o", Path("quick.amc"), "-r"}, "out.csv"},
        {{"-o", Path("quick.amc"), "-l", tree, "-r", Path("plain.csv")}, "plain.csv"},
        // An edit's empty text is a value: the title becomes empty.
        {{"-l", tree, Path("titled.txt"), "-c", "1411=1", "1420="}, "titled.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        r = m_runner.Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(Listings(), QStringList{QString::fromUtf8(c.listing)});
        QFile::remove(Path(c.listing));
    }
}

// Every drop-down list takes the indexes of its items: -1 and the index after its last item are refused
// with the list's own range, and nothing is listed.
TEST_F(CommandLineRefusals, DropDownListsTakeOnlyTheirItems) {
    const QString tree = Path("tree");
    for (const OptionDef& def : OptionTable()) {
        if (def.kind != OptionKind::DropList)
            continue;
        for (const int value : {-1, def.maximum + 1}) {
            const QString pair = QStringLiteral("%1=%2").arg(def.id).arg(value);
            SCOPED_TRACE(pair.toStdString());
            ExpectRefused(
                m_runner.Run({"-l", tree, Path("out.csv"), "-c", "1414=1", "-c", pair}),
                QStringLiteral("-c %1: the option takes a number from 0 to %2").arg(pair).arg(def.maximum));
        }
    }
}

// A configuration file's size display of -1 keeps the default: sizes in bytes, as stat gives them.
TEST_F(CommandLineRefusals, AListIndexAConfigurationLacksKeepsTheDefault) {
    WriteFile(Path("lists.amc"), "[Settings]\r\n1414=1\r\n1249=-1\r\n");
    const ProgramResult r = m_runner.Run({"-o", Path("lists.amc"), "-l", Path("tree"), Path("out.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray size =
        RunTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%s"), Path("tree/a.txt")})
            .trimmed();
    ASSERT_FALSE(size.isEmpty());
    QByteArray cell;
    qsizetype column = -1;
    for (const QByteArray& line : ReadFile(Path("out.csv")).split('\n')) {
        const QList<QByteArray> cells = line.trimmed().split(';');
        if (cells.value(0) == "Name")
            column = cells.indexOf("Size");
        else if (column > 0 && cells.value(0) == "a.txt")
            cell = cells.value(column);
    }
    EXPECT_EQ(cell, size) << ReadFile(Path("out.csv")).toStdString();
}

// A listing switch without values names both things it lacks; nothing is listed.
TEST_F(CommandLineRefusals, ASwitchWithoutValuesNamesWhatIsMissing) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"-l"}, "No selection and no output file were given"},
        {{"-c", "1414=1", "-l"}, "No selection and no output file were given"},
        {{"-l", "-r"}, "No selection and no output file were given"},
        {{"-e"}, "No selection was given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramResult r = m_runner.Run(c.args);
        ExpectRefused(r, QString::fromUtf8(c.message));
        EXPECT_FALSE(r.err.contains("No output file was given")) << r.err.toStdString();
    }
}

} // namespace
