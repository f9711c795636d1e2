/*
 * Checks the compiled column catalog against a tab-separated reference table and against rules the
 * catalog keeps: storage follows type except for digest and reference columns, SQL names are
 * unique identifiers, and ids out of range throw. It also checks the text table's lookups and
 * built-in texts, and the globals' defaults and output extensions. Each fixture test fills its own
 * catalog with FillColumnCatalog before it runs.
 */
#include "model/ColumnCatalog.h"
#include "model/DigestSet.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <stdexcept>

namespace {

class ColumnCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { FillColumnCatalog(columns); }
    std::vector<CColumnInfo> columns;
};

// Maps the reference table's alignment words to the catalog constants; any other word gives -1.
int AlignOf(const QString& s) {
    return s == "left" ? ALIGN_LEFT : s == "right" ? ALIGN_RIGHT : s == "centre" ? ALIGN_CENTER : -1;
}

int TypeOf(const QString& s) {
    return s == "text"     ? CT_TEXT
           : s == "32-bit" ? CT_INT32
           : s == "64-bit" ? CT_INT64
           : s == "date"   ? CT_DATE
                           : -1;
}

} // namespace

// The compiled catalog against an independent transcription of the column table.
TEST_F(ColumnCatalogTest, MatchesReferenceTable) {
    QFile f(AM_TEST_DATA "/column_catalog.tsv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    int rows = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Blank lines, such as a trailing one, are skipped and do not count as rows.
        if (line.isEmpty())
            continue;
        const QStringList p = line.split('\t');
        ASSERT_EQ(p.size(), 11) << line.toStdString();
        const int id = p[0].toInt();
        // Row n must carry id n, starting at 0, so the row count checked at the end also proves
        // that no id is skipped or repeated.
        ASSERT_EQ(id, rows) << "ids must be dense and in order";
        const CColumnInfo& c = columns.at(static_cast<size_t>(id));
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(c.m_strName, p[1]);
        // A flag is "1" for true; any other text reads as false.
        EXPECT_EQ(c.m_bFile, p[2] == "1");
        EXPECT_EQ(c.m_bFolder, p[3] == "1");
        EXPECT_EQ(c.m_bInline, p[4] == "1");
        EXPECT_EQ(c.m_nAlign, AlignOf(p[5]));
        EXPECT_EQ(c.m_nType, TypeOf(p[6]));
        EXPECT_EQ(c.m_strSqlName, p[7]);
        EXPECT_EQ(c.m_bBasic, p[8] == "1");
        EXPECT_EQ(c.m_nStorage, p[9].toInt());
        EXPECT_EQ(c.m_strBlobSize, p[10]);
        ++rows;
    }
    // Both the reference table and the compiled catalog must hold exactly COLUMN_COUNT columns.
    EXPECT_EQ(rows, COLUMN_COUNT);
    EXPECT_EQ(columns.size(), static_cast<size_t>(COLUMN_COUNT));
}

TEST_F(ColumnCatalogTest, StorageFollowsTypeExceptChecksumsAndReferences) {
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        const CColumnInfo& c = columns[static_cast<size_t>(id)];
        SCOPED_TRACE(id);
        // A non-negative result is the column's digest kind and indexes kDigestLengths, whose
        // entry the blob size must equal.
        const int digest = DigestKindOfColumn(id);
        if (digest >= 0) {
            EXPECT_EQ(c.m_nStorage, STORAGE_BLOB);
            EXPECT_EQ(c.m_nType, CT_TEXT);
            EXPECT_EQ(c.m_strBlobSize.toInt(), kDigestLengths[static_cast<size_t>(digest)]);
        } else if (id == COL_OWNER || id == COL_TYPE) {
            EXPECT_EQ(c.m_nStorage, STORAGE_REFERENCE);
            EXPECT_EQ(c.m_nType, CT_TEXT);
            EXPECT_TRUE(c.m_strBlobSize.isEmpty());
        } else {
            // Every other column stores its value under the same number as its type, and has no
            // blob size.
            EXPECT_EQ(c.m_nStorage, c.m_nType);
            EXPECT_TRUE(c.m_strBlobSize.isEmpty());
        }
    }
}

TEST_F(ColumnCatalogTest, SqlNamesAreUniquePlainIdentifiers) {
    QSet<QString> seen;
    for (const CColumnInfo& c : columns) {
        // The name is looked up before it is inserted, so the second of two equal names is the one
        // reported.
        EXPECT_FALSE(seen.contains(c.m_strSqlName)) << c.m_strSqlName.toStdString();
        seen.insert(c.m_strSqlName);
        // QChar::isLetterOrNumber also takes non-ASCII letters and digits, so this checks letters,
        // digits and underscores in the Unicode sense.
        for (QChar ch : c.m_strSqlName)
            EXPECT_TRUE(ch.isLetterOrNumber() || ch == '_') << c.m_strSqlName.toStdString();
    }
}

TEST_F(ColumnCatalogTest, NotableEntries) {
    // Right-aligned although they hold text.
    EXPECT_EQ(columns[COL_APERTURE].m_nAlign, ALIGN_RIGHT);
    EXPECT_EQ(columns[COL_APERTURE].m_nType, CT_TEXT);
    EXPECT_EQ(columns[COL_FOCAL_LENGTH].m_nAlign, ALIGN_RIGHT);
    EXPECT_EQ(columns[COL_FOCAL_LENGTH].m_nType, CT_TEXT);
    // An inline flag column of integer type.
    EXPECT_EQ(columns[COL_VBR].m_strName, "VBR");
    EXPECT_TRUE(columns[COL_VBR].m_bInline);
    EXPECT_EQ(columns[COL_VBR].m_nType, CT_INT32);
    // File version doubles as the volume serial of a folder row.
    EXPECT_TRUE(columns[COL_FILE_VERSION].m_bFolder);
    EXPECT_EQ(columns[COL_OWNER].m_strSqlName, "Owner");
}

TEST_F(ColumnCatalogTest, OutOfRangeIdsThrow) {
    // Ids below zero and ids at or past COLUMN_COUNT both throw, whether an entry is set or read
    // through CAmGlobals::Column.
    for (int id : {-1, int(COLUMN_COUNT), 1000})
        EXPECT_THROW(SetColumnInfo(columns, id, "x", true, true, false, 0, 0, "x", false), std::out_of_range)
            << id;
    CAmGlobals g;
    g.InitTextTableAndColumns();
    EXPECT_THROW(g.Column(-1), std::out_of_range);
    EXPECT_THROW(g.Column(COLUMN_COUNT), std::out_of_range);
    EXPECT_EQ(g.Column(COL_NAME).m_strName, "Name");
}

TEST(TextTableTest, MissingIdGivesEmptyTextAndLeavesTableAlone) {
    CAmGlobals g;
    g.InitTextTableAndColumns();
    // Reading a missing id must not insert it: the count taken before and after, and Contains,
    // show the table unchanged even after the subscript read.
    const qsizetype before = g.m_texts.Count();
    EXPECT_TRUE(g.Text(5014).isEmpty());
    EXPECT_TRUE(g.m_texts[5014].isEmpty());
    EXPECT_FALSE(g.m_texts.Contains(5014));
    EXPECT_EQ(g.m_texts.Count(), before);
}

TEST(TextTableTest, BuiltInTexts) {
    CAmTextTable t;
    t.LoadBuiltInTexts();
    const struct {
        uint32_t id;
        const char* text;
    } cases[] = {
        {IDS_FILES, "Files"},
        {IDS_DIRECTORIES, "Directories"},
        {IDS_GENERATED_ON, "Generated on"},
        {IDS_BY, "by"},
        {IDS_SIZE, "Size"},
        {IDS_ERROR, "Error"},
        {IDS_PREVIEW_TRUNCATED, "PLEASE NOTE! Listing has been truncated for preview!"},
        {IDS_NOT_SORTED, "Not sorted"},
        {5003, "%am selection files (*.ams)|*.ams|All files (*.*)|*.*"},
        {5033, "XLSX files (*.xlsx)|*.xlsx|All files (*.*)|*.*"},
        {120, "Please wait. Enumerating the network..."},
        {32814, "Listing"},
        {57345, "Welcome! For help, press F1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.Text(c.id), QString::fromUtf8(c.text)) << c.id;
    // Controls that share one text.
    for (uint32_t id : {1503u, 1504u, 1505u, 1506u})
        EXPECT_EQ(t.Text(id), t.Text(1502));
    EXPECT_EQ(t.Text(1238), t.Text(1408));
    EXPECT_TRUE(t.Text(1583).contains("/my_page/<LINK> will provide links"));
    EXPECT_EQ(t.Text(1583), t.Text(1584));
    // Texts without a reader are there all the same; ids in between are not.
    EXPECT_TRUE(t.Contains(5011));
    EXPECT_FALSE(t.Contains(5014));
    EXPECT_FALSE(t.Contains(5021));
}

TEST(TextTableTest, LanguageReplacesInPlace) {
    CAmTextTable t;
    t.LoadBuiltInTexts();
    // SetText overwrites the built-in text of an existing id.
    t.SetText(IDS_FILES, "Dateien");
    EXPECT_EQ(t.Text(IDS_FILES), "Dateien");
}

TEST(GlobalsTest, DefaultsAndOutputExtensions) {
    CAmGlobals& g = Globals();
    // Globals() returns the same instance on each call.
    EXPECT_EQ(&g, &Globals());
    EXPECT_EQ(g.m_nScreenDpi, 96);

    const struct {
        int type;
        const char* ext;
    } cases[] = {{0, ".txt"}, {1, ".html"}, {2, ".csv"}, {3, ".txt"}, {4, ".xlsx"}, {5, ""}, {-1, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(GetOutputExtension(c.type), QString::fromUtf8(c.ext)) << c.type;
}
