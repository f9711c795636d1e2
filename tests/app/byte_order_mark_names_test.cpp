#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdlib>

namespace {

// A name that starts with U+FEFF (or U+FFFE, the same two bytes the other way round) is listed as it is,
// in every output type: the character is not taken for a byte-order mark anywhere on the way.
class ByteOrderMarkNames : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        WriteFile(m_tree + u'/' + kFile, "a");
        WriteFile(m_tree + u'/' + kFolder + u'/' + kInner, "b");
        WriteFile(m_tree + u'/' + kSwapped, "c");
        WriteFile(m_runner.Home() + QStringLiteral("/odbc/odbcinst.ini"),
                  "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
        WriteFile(m_runner.Home() + QStringLiteral("/odbc/odbc.ini"), "");
        setenv("ODBCSYSINI", qPrintable(m_runner.Home() + QStringLiteral("/odbc")), 1);
        setenv("ODBCINI", qPrintable(m_runner.Home() + QStringLiteral("/odbc/odbc.ini")), 1);
    }

    // The output of one listing as text, read back by a tool where the format is not plain text; extra
    // options go in front of the output type's. "explorer" is an HTML listing in Explorer mode.
    QString List(const QString& type, bool* ok, const QStringList& extra = {}) {
        const QString home = m_runner.Home();
        ProgramResult r;
        QString text;
        if (type == QLatin1String("odbc")) {
            const QString db = home + QStringLiteral("/listing.db");
            QFile::remove(db);
            r = m_runner.Run(extra + QStringList{QStringLiteral("-c"), QStringLiteral("1585=1"),
                                                 QStringLiteral("-c"),
                                                 QStringLiteral("1587=DRIVER=SQLite3;Database=") + db,
                                                 QStringLiteral("-l"), m_tree, QStringLiteral("files")});
            text = QString::fromUtf8(
                RunTool(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT * FROM files;")}));
        } else if (type == QLatin1String("xlsx")) {
            const QString out = home + QStringLiteral("/out.xlsx");
            r = m_runner.Run(extra + QStringList{QStringLiteral("-c"), QStringLiteral("1713=1"),
                                                 QStringLiteral("-l"), m_tree, out});
            text = QString::fromUtf8(RunTool(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 // openpyxl leaves the escapes "_xHHHH_" of a cell's text as stored: they are resolved here
                 // as spreadsheet programs resolve them.
                 QStringLiteral(
                     "import re, sys, openpyxl\n"
                     "def text(c):\n"
                     "    return re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), str(c))\n"
                     "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                     "    line = '|'.join(text(c) for c in row) + '\\n'\n"
                     "    sys.stdout.buffer.write(line.encode('utf-8', 'surrogatepass'))\n"),
                 out}));
        } else {
            const bool explorer = type == QLatin1String("explorer");
            const QString out = home + QStringLiteral("/out.") + (explorer ? QStringLiteral("html") : type);
            const QString key = type == QLatin1String("csv")   ? QStringLiteral("1414=1")
                                : type == QLatin1String("txt") ? QStringLiteral("1411=1")
                                                               : QStringLiteral("1413=1");
            QStringList args = extra;
            if (explorer)
                args << QStringLiteral("-c") << QStringLiteral("1685=1");
            // UTF-8 with its byte-order mark at the start of the file.
            r = m_runner.Run(args + QStringList{QStringLiteral("-c"), key, QStringLiteral("-c"),
                                                QStringLiteral("1490=1"), QStringLiteral("-l"), m_tree, out});
            const QByteArray bytes = ReadFile(out);
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << type.toStdString();
            EXPECT_FALSE(bytes.mid(3).startsWith("\xEF\xBB\xBF")) << type.toStdString();
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            text = utf8(bytes.mid(3));
        }
        EXPECT_EQ(r.exitCode, 0) << type.toStdString() << ": " << r.err.toStdString();
        *ok = r.exitCode == 0 && !text.isEmpty();
        return text;
    }

    const QString kFile = QStringLiteral(u"\uFEFFfile.txt");
    const QString kFolder = QStringLiteral(u"\uFEFFdir");
    const QString kInner = QStringLiteral(u"\uFEFFinner.txt");
    const QString kSwapped = QStringLiteral(u"\uFFFEswapped.txt");
    ProgramRunner m_runner;
    QString m_tree;
};

TEST_F(ByteOrderMarkNames, AreListedAsTheyAreInEveryOutputType) {
    ASSERT_FALSE(RunTool(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), QStringLiteral("import openpyxl; print(1)")})
                     .isEmpty())
        << "openpyxl is needed";
    // XML holds no U+FFFE: a workbook has it as an escape.
    for (const char* type : {"csv", "txt", "html", "xlsx", "odbc"}) {
        SCOPED_TRACE(type);
        bool ok = false;
        const QString text = List(QString::fromLatin1(type), &ok);
        ASSERT_TRUE(ok) << text.toStdString();
        // Each name in a cell of its own: after a line start, a separator or a tag.
        for (const QString& name : {kFile, kInner, kSwapped}) {
            static const QRegularExpression before(QStringLiteral("[\\n;|>]$"));
            const qsizetype at = text.indexOf(name);
            ASSERT_GE(at, 1) << name.mid(1).toStdString() << "\n" << text.toStdString();
            EXPECT_TRUE(before.match(text.left(at)).hasMatch()) << name.mid(1).toStdString();
        }
        EXPECT_TRUE(text.contains(u'/' + kFolder + u'/')) << text.toStdString();
    }
}

// Archive entries listed as folders keep a leading U+FEFF too, whether the archive flags its names as
// UTF-8 (Python) or stores the file system's bytes (Info-ZIP on Unix).
TEST_F(ByteOrderMarkNames, ArchiveEntriesKeepTheMarkInEveryOutputType) {
    ASSERT_FALSE(RunTool(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), QStringLiteral("import openpyxl; print(1)")})
                     .isEmpty())
        << "openpyxl is needed";
    const QString entry = QStringLiteral(u"\uFEFFzipped.txt");
    const QString source = m_runner.Home() + QStringLiteral("/source");
    WriteFile(source + u'/' + entry, "zipped");
    RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), m_tree + QStringLiteral("/info.zip"), entry},
            source);
    RunTool(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                            "    z.writestr(sys.argv[2], b'zipped')\n"),
             m_tree + QStringLiteral("/python.zip"), entry});
    ASSERT_TRUE(QFile::exists(m_tree + QStringLiteral("/info.zip"))) << "zip is needed";
    ASSERT_TRUE(QFile::exists(m_tree + QStringLiteral("/python.zip")));
    const QStringList archivesAsFolders{QStringLiteral("-c"), QStringLiteral("1518=1")};
    for (const char* type : {"csv", "txt", "html", "explorer", "xlsx", "odbc"}) {
        SCOPED_TRACE(type);
        bool ok = false;
        const QString text = List(QString::fromLatin1(type), &ok, archivesAsFolders);
        ASSERT_TRUE(ok) << text.toStdString();
        // The entry in a cell of its own (after a line start, a separator, a tag or a script quote), once
        // under each archive.
        static const QRegularExpression cell(QStringLiteral("(^|[\\n;|>'])\uFEFFzipped\\.txt"));
        EXPECT_EQ(text.count(cell), 2) << text.toStdString();
        static const QRegularExpression unmarked(QStringLiteral("[^\uFEFF]zipped\\.txt"));
        EXPECT_FALSE(text.contains(unmarked)) << text.toStdString();
    }
}

} // namespace
