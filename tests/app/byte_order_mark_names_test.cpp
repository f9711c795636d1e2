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

    // The output of one listing as text, read back by a tool where the format is not plain text.
    QString List(const QString& type, bool* ok) {
        const QString home = m_runner.Home();
        ProgramResult r;
        QString text;
        if (type == QLatin1String("odbc")) {
            const QString db = home + QStringLiteral("/listing.db");
            QFile::remove(db);
            r = m_runner.Run({QStringLiteral("-c"), QStringLiteral("1585=1"), QStringLiteral("-c"),
                              QStringLiteral("1587=DRIVER=SQLite3;Database=") + db, QStringLiteral("-l"),
                              m_tree, QStringLiteral("files")});
            text = QString::fromUtf8(
                RunTool(QStringLiteral("sqlite3"), {db, QStringLiteral("SELECT * FROM files;")}));
        } else if (type == QLatin1String("xlsx")) {
            const QString out = home + QStringLiteral("/out.xlsx");
            r = m_runner.Run(
                {QStringLiteral("-c"), QStringLiteral("1713=1"), QStringLiteral("-l"), m_tree, out});
            text = QString::fromUtf8(RunTool(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "import sys, openpyxl\n"
                     "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                     "    sys.stdout.buffer.write(('|'.join(str(c) for c in row) + '\\n').encode())\n"),
                 out}));
        } else {
            const QString out = home + QStringLiteral("/out.") + type;
            const QString key = type == QLatin1String("csv")   ? QStringLiteral("1414=1")
                                : type == QLatin1String("txt") ? QStringLiteral("1411=1")
                                                               : QStringLiteral("1413=1");
            // UTF-8 with its byte-order mark at the start of the file.
            r = m_runner.Run({QStringLiteral("-c"), key, QStringLiteral("-c"), QStringLiteral("1490=1"),
                              QStringLiteral("-l"), m_tree, out});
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
    // XML holds no U+FFFE: a workbook has U+FFFD in its place.
    const struct {
        const char* type;
        QString swapped;
    } cases[] = {{"csv", kSwapped},
                 {"txt", kSwapped},
                 {"html", kSwapped},
                 {"xlsx", QStringLiteral(u"\uFFFDswapped.txt")},
                 {"odbc", kSwapped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bool ok = false;
        const QString text = List(QString::fromLatin1(c.type), &ok);
        ASSERT_TRUE(ok) << text.toStdString();
        // Each name in a cell of its own: after a line start, a separator or a tag.
        for (const QString& name : {kFile, kInner, c.swapped}) {
            static const QRegularExpression before(QStringLiteral("[\\n;|>]$"));
            const qsizetype at = text.indexOf(name);
            ASSERT_GE(at, 1) << name.mid(1).toStdString() << "\n" << text.toStdString();
            EXPECT_TRUE(before.match(text.left(at)).hasMatch()) << name.mid(1).toStdString();
        }
        EXPECT_TRUE(text.contains(u'/' + kFolder + u'/')) << text.toStdString();
    }
}

} // namespace
