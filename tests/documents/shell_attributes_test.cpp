// Extended attributes stand in for the summary properties the shell keeps for any file: set with setfattr,
// read back with getfattr, and filled by the OLE path's fallback into fields the file left empty.
#include "documents/DocumentDispatch.h"
#include "tests/documents/document_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// getfattr -d -e text output: name="value" lines, values with octal escapes of some bytes.
QHash<QString, QString> GetFattr(const QString& path) {
    QHash<QString, QString> out;
    const QByteArray text =
        RunTool("getfattr", {"-d", "-e", "text", "-m", "^user\\.", "--absolute-names", path});
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (line.startsWith('#') || eq < 0)
            continue;
        QByteArray value = line.mid(eq + 1);
        if (value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        QByteArray bytes;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7') {
                bytes.append(char(value.mid(i + 1, 3).toInt(nullptr, 8)));
                i += 3;
            } else {
                bytes.append(value[i]);
            }
        }
        out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(bytes));
    }
    return out;
}

TEST(ShellAttributes, FillTheFieldsGetfattrShows) {
    CTestFolder folder;
    const QString path = folder.File("notes.doc"); // not a compound file: the fallback fills the record
    WriteAllBytes(path, "plain text");
    const QList<std::pair<QString, QString>> attributes = {
        {"user.dublincore.title", QString::fromUtf8("Déjà vu")},
        {"user.dublincore.subject", "Travel"},
        {"user.dublincore.creator", "Ann"},
        {"user.xdg.tags", "trip, summer,,photos"},
        {"user.xdg.comment", "Written on the train"},
        {"user.xdg.creator", "Notes App"},
        {"user.dublincore.publisher", "Example Press"},
    };
    for (const auto& [name, value] : attributes) {
        QProcess set;
        set.start("setfattr", {"-n", name, "-v", value, path});
        set.waitForFinished();
        if (set.exitCode() != 0)
            GTEST_SKIP() << "user extended attributes are refused here: "
                         << set.readAllStandardError().toStdString();
    }
    const QHash<QString, QString> shown = GetFattr(path);
    ASSERT_EQ(shown.size(), attributes.size());

    DocumentReadContext context;
    DocumentProperties p;
    p.m_strSubject = "kept";
    ASSERT_TRUE(ReadDocumentProperties(path, p, context.Context()));
    EXPECT_EQ(p.m_strTitle, shown["user.dublincore.title"]);
    EXPECT_EQ(p.m_strSubject, "kept"); // only empty fields are filled
    EXPECT_EQ(p.m_strAuthor, shown["user.dublincore.creator"]);
    EXPECT_EQ(p.m_strKeywords, "trip;summer;photos"); // a list, joined as the shell joins its arrays
    EXPECT_EQ(p.m_strComments, shown["user.xdg.comment"]);
    EXPECT_EQ(p.m_strAppName, shown["user.xdg.creator"]);
    EXPECT_EQ(p.m_strCompany, shown["user.dublincore.publisher"]);
    EXPECT_FALSE(p.m_pageCount.m_bPresent);
}

} // namespace
