// The OLE property-set path of the document dispatch on compound files made by our generator and by
// LibreOffice, compared with olefile and exiftool; the code-page rules, the shell fallback and hostile files.
#include "documents/DocumentDispatch.h"
#include "tests/documents/document_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

QString Generated(const QString& name) {
    return CompoundFixtureFolder() + QLatin1Char('/') + name;
}

QString Committed(const QString& name) {
    return QStringLiteral(AM_SOURCE_DIR "/tests/data/documents/") + name;
}

DocumentProperties Read(const QString& path, DocumentReadContext& context) {
    DocumentProperties p;
    EXPECT_TRUE(ReadDocumentProperties(path, p, context.Context())) << path.toStdString();
    return p;
}

// The fields the committed LibreOffice files keep in the user-defined section, under the names that
// exiftool also gives the document summary's own category, manager and company.
bool UserDefinedClash(const QString& path, const QString& field) {
    return path.startsWith(QStringLiteral(AM_SOURCE_DIR)) &&
           (field == u"Category" || field == u"Manager" || field == u"Company");
}

TEST(OlePropertySets, EveryFieldMatchesOlefileAndExiftool) {
    const QStringList files = {
        Generated("full.doc"),       Generated("full-v4.doc"),       Generated("regular.doc"),
        Generated("cp1251.doc"),     Generated("utf8-negative.doc"), Generated("no-docsummary.doc"),
        Committed("properties.doc"), Committed("properties.xls"),    Committed("properties.ppt")};
    const QJsonObject oracle =
        QJsonDocument::fromJson(
            RunTool(DebianPython(),
                    QStringList{QStringLiteral(AM_SOURCE_DIR "/tests/tools/ole_oracle.py")} + files))
            .object();
    DocumentReadContext context;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const DocumentProperties p = Read(path, context);
        const QHash<QString, QString> texts = TextFields(p);
        const QHash<QString, FileTime> dates = {
            {"LastPrinted", p.m_ftLastPrinted}, {"Created", p.m_ftCreated}, {"LastSaved", p.m_ftLastSaved}};
        const QHash<QString, OptionalInt32> counts = {{"EditTime", p.m_editTime},
                                                      {"Pages", p.m_pageCount},
                                                      {"Words", p.m_wordCount},
                                                      {"Chars", p.m_charCount},
                                                      {"Security", p.m_security}};
        const QJsonObject tools = oracle.value(path).toObject();
        ASSERT_FALSE(tools.isEmpty());
        for (const QString& tool : {QStringLiteral("olefile"), QStringLiteral("exiftool")}) {
            const QJsonObject fields = tools.value(tool).toObject();
            ASSERT_FALSE(fields.isEmpty()) << tool.toStdString();
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                const std::string where = tool.toStdString() + " " + it.key().toStdString();
                if (texts.contains(it.key())) {
                    if (tool == u"exiftool" && UserDefinedClash(path, it.key()))
                        continue;
                    EXPECT_EQ(texts[it.key()], it.value().toString()) << where;
                } else if (dates.contains(it.key())) {
                    EXPECT_EQ(dates[it.key()], it.value().toInteger()) << where;
                } else {
                    ASSERT_TRUE(counts.contains(it.key())) << where;
                    EXPECT_TRUE(counts[it.key()].m_bPresent) << where;
                    EXPECT_EQ(counts[it.key()].m_nValue, it.value().toInteger()) << where;
                }
            }
        }
        // A count that olefile does not find is not present.
        const QJsonObject ole = tools.value("olefile").toObject();
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (!ole.contains(it.key())) {
                EXPECT_FALSE(it.value().m_bPresent) << it.key().toStdString();
            }
        }
    }
}

// Code pages and the ANSI trim rule, one file each.
TEST(OlePropertySets, TextConversions) {
    struct Case {
        const char* file;
        QString title;
        QString subject;
        QString author;
    };
    const Case cases[] = {
        // An ANSI title is trimmed, the same text stored wide keeps its blanks.
        {"trim.doc", "Report", "  Report  ", ""},
        // Code page -535 is 65001.
        {"utf8-negative.doc", QString::fromUtf8("Grüße – ok"), "", QString::fromUtf8("Zoë")},
        {"cp1251.doc", QString::fromUtf8("Отчёт за год"), "", QString::fromUtf8("Иван")},
        // Code page 1200 holds UTF-16LE in its ANSI strings; they are trimmed as ANSI.
        {"cp1200.doc", "Wide ANSI", "", ""},
        // An unknown code page: UTF-8 when the bytes are UTF-8, else Windows-1252.
        {"unknown-codepage.doc", QString::fromUtf8("café"), "", QString::fromUtf8("été")},
        // Bytes that do not convert become replacement characters and the later fields still come.
        {"bad-bytes.doc", QString::fromUtf8("ab\uFFFD\uFFFDcd"), "", "Later field"},
        // The summary of the root storage, not the one of an embedded object.
        {"embedded.doc", "Outer document", "", ""},
        // Past the 1 MiB bound of a property stream nothing is read.
        {"big-stream.doc", "Before the bound", "", ""},
    };
    DocumentReadContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DocumentProperties p = Read(Generated(c.file), context);
        EXPECT_EQ(p.m_strTitle, c.title);
        if (QLatin1String(c.file) != QLatin1String("big-stream.doc")) {
            EXPECT_EQ(p.m_strSubject, c.subject);
        }
        EXPECT_EQ(p.m_strAuthor, c.author);
    }
    const DocumentProperties big = Read(Generated("big-stream.doc"), context);
    EXPECT_TRUE(big.m_strComments.isEmpty());
}

// Which files reach the shell fallback, and that it fills only what is still empty.
class ShellFallback : public ::testing::Test {
protected:
    ShellFallback() : m_context(false) {
        m_context.Context().SetShellSourceOpener([this](const QString&, const CAmReadContext&) {
            ++m_opened;
            auto source = std::make_unique<CFixedShellSource>();
            const QString summary = ShellFormat::kSummaryInformation.toString(QUuid::WithBraces).toUpper();
            const QString document =
                ShellFormat::kDocumentSummaryInformation.toString(QUuid::WithBraces).toUpper();
            source->values[{summary, 2}] = ShellValue::OfText("Shell title");
            source->values[{summary, 4}] = ShellValue::OfTexts({"a", "b", "c"});
            source->values[{summary, 10}] = ShellValue::OfInteger(ShellValue::UInt64, 36000000000);
            source->values[{summary, 14}] = ShellValue::OfInteger(ShellValue::Int32, 9);
            source->values[{summary, 12}] = ShellValue::OfDate(132224078450000000);
            source->values[{document, 15}] = ShellValue::OfText("Shell company");
            return source;
        });
    }
    DocumentReadContext m_context;
    int m_opened = 0;
};

TEST_F(ShellFallback, NotRunWhenBothSetsExist) {
    const DocumentProperties p = Read(Generated("no-title.doc"), m_context);
    EXPECT_EQ(m_opened, 0);
    EXPECT_TRUE(p.m_strTitle.isEmpty());
    EXPECT_EQ(p.m_strAuthor, "Someone");
}

TEST_F(ShellFallback, FillsOnlyEmptyFieldsWithoutDocumentSummary) {
    const DocumentProperties p = Read(Generated("no-docsummary.doc"), m_context);
    EXPECT_EQ(m_opened, 1);
    EXPECT_EQ(p.m_strTitle, "Only summary");
    EXPECT_EQ(p.m_strAuthor, "a;b;c");
    EXPECT_EQ(p.m_strCompany, "Shell company");
    EXPECT_EQ(p.m_ftCreated, 132224078450000000);
    EXPECT_EQ(p.m_editTime, (OptionalInt32{3600, 1})); // from the file, not divided again
    EXPECT_EQ(p.m_pageCount, (OptionalInt32{9, 1}));
}

TEST_F(ShellFallback, FileWithoutCompoundStructure) {
    CTestFolder folder;
    WriteAllBytes(folder.File("plain.doc"), "just text, no storage");
    DocumentProperties p;
    EXPECT_TRUE(ReadDocumentProperties(folder.File("plain.doc"), p, m_context.Context()));
    EXPECT_EQ(m_opened, 1);
    EXPECT_EQ(p.m_strTitle, "Shell title");
    EXPECT_EQ(p.m_editTime, (OptionalInt32{3600, 1}));
}

TEST_F(ShellFallback, ClassesAndTheCompoundOption) {
    CTestFolder folder;
    WriteAllBytes(folder.File("song.mp3"), "ID3 not really");
    DocumentProperties p;
    EXPECT_TRUE(ReadDocumentProperties(folder.File("song.mp3"), p, m_context.Context()));
    EXPECT_EQ(m_opened, 0);
    EXPECT_EQ(p, DocumentProperties());

    DocumentReadContext on(true);
    int opened = 0;
    on.Context().SetShellSourceOpener([&opened](const QString&, const CAmReadContext&) {
        ++opened;
        return std::make_unique<CFixedShellSource>();
    });
    EXPECT_TRUE(ReadDocumentProperties(folder.File("song.mp3"), p, on.Context()));
    EXPECT_EQ(opened, 1);

    // Drawings have no property handler here: false, the record left.
    WriteAllBytes(folder.File("plan.dwg"), "AC1032");
    p.m_strTitle = "kept";
    EXPECT_FALSE(ReadDocumentProperties(folder.File("plan.dwg"), p, m_context.Context()));
    EXPECT_EQ(p.m_strTitle, "kept");
}

TEST_F(ShellFallback, UnreadableFileChangesNothing) {
    CTestFolder folder;
    ASSERT_EQ(mkfifo(folder.File("pipe.doc").toLocal8Bit().constData(), 0600), 0);
    DocumentProperties p;
    p.m_strTitle = "kept";
    EXPECT_FALSE(ReadDocumentProperties(folder.File("missing.doc"), p, m_context.Context()));
    EXPECT_FALSE(ReadDocumentProperties(folder.File("pipe.doc"), p, m_context.Context()));
    EXPECT_EQ(m_opened, 0);
    EXPECT_EQ(p.m_strTitle, "kept");
}

// Damaged structures: never a crash or a hang; what can be read is read, the rest goes to the fallback.
TEST_F(ShellFallback, HostileCompoundFiles) {
    struct Case {
        const char* file;
        bool fallback; // the sets could not both be read
        QString title; // after the fallback, when it ran
        QString subject;
    };
    const Case cases[] = {
        {"bad-fat-loop.doc", true, "Shell title", ""},
        {"bad-sector-range.doc", true, "Shell title", ""},
        {"bad-dir-cycle.doc", true, "Shell title", ""},
        {"bad-stream-size.doc", true, "Shell title", ""},
        {"bad-minifat-loop.doc", true, "Shell title", ""},
        {"bad-difat-loop.doc", true, "Shell title", ""},
        {"bad-truncated.doc", true, "Shell title", ""},
        {"bad-prop-count.doc", true, "Shell title", ""},
        {"bad-section-offset.doc", true, "Shell title", ""},
        // One value out of its section: that field is empty, the others are read.
        {"bad-prop-offset.doc", false, "", "Finance"},
        {"bad-string-length.doc", false, "", "Finance"},
        // The only summary lies in an embedded object.
        {"embedded-only.doc", true, "Shell title", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_opened = 0;
        const DocumentProperties p = Read(Generated(c.file), m_context);
        EXPECT_EQ(m_opened, c.fallback ? 1 : 0);
        EXPECT_EQ(p.m_strTitle, c.title);
        EXPECT_EQ(p.m_strSubject, c.subject);
    }
}

} // namespace
