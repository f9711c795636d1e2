/*
 * Tests the plain HTML page writer through a subclass of TestHtmlOutput. They check how file links
 * are formed from path, name, extension and link options, and the page head and title row. They
 * also check folder and file rows with tree classes and ids, and the row limit on previews. Each
 * test builds an engine with MakeInput for the listed columns, sets options, and creates the
 * writer. Cell texts set with SetText and NewRow then feed the row calls. GetHeader is called
 * before any rows, and it also starts the preview row count again.
 */
#include "tests/support/html_page_helpers.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_input.h"

#include "model/Globals.h"
#include "model/RunMode.h"

#include <gtest/gtest.h>

namespace {

// Makes the protected CAmHtmlOutput::MakeFileLink callable from tests.
class PageWriter : public TestHtmlOutput {
public:
    using TestHtmlOutput::TestHtmlOutput;
    QString MakeFileLink(bool doubleBackslashes) {
        // Take() from the test helper runs before the base call.
        Take();
        return CAmHtmlOutput::MakeFileLink(doubleBackslashes);
    }
};

TEST(HtmlPage, FileLinks) {
    struct Case {
        const char* label;
        int mode;
        bool filePrefix;
        bool endPath;
        QString path, name, extension, pattern;
        QString link;
    };
    const Case cases[] = {
        {"from the top folder", 2, false, false, QStringLiteral("/docs"), QStringLiteral("report"),
         QStringLiteral("txt"), QString(), QStringLiteral("<a href=\"./docs/report.txt\">")},
        {"with a link pattern", 2, false, false, QStringLiteral("/docs"), QStringLiteral("report"),
         QStringLiteral("txt"), QStringLiteral("../<LINK>"),
         QStringLiteral("<a href=\"../docs/report.txt\">")},
        {"full path with file://", 0, true, false, QStringLiteral("/home/u"), QStringLiteral("a b"),
         QString(), QString(), QStringLiteral("<a href=\"file:///home/u/a b\">")},
        {"path ending in a separator", 0, false, true, QStringLiteral("/home/u/"), QStringLiteral("a"),
         QStringLiteral("c"), QString(), QStringLiteral("<a href=\"/home/u/a.c\">")},
        {"the root folder", 0, true, false, QStringLiteral("/"), QStringLiteral("etc"), QString(), QString(),
         QStringLiteral("<a href=\"file:///etc\">")},
        {"no path", 2, false, false, QString(), QStringLiteral("top"), QString(), QString(),
         QStringLiteral("<a href=\"./top\">")},
        {"quotes and markup", 0, false, false, QStringLiteral("/d'q"), QStringLiteral("x\" onmouseover=\"y"),
         QStringLiteral("<b>"), QString(),
         QStringLiteral("<a href=\"/d&#39;q/x&quot; onmouseover=&quot;y.&lt;b&gt;\">")},
        {"a colon in the first segment", 3, false, false, QString(), QStringLiteral("javascript:alert(1)"),
         QString(), QString(), QStringLiteral("<a href=\"./javascript:alert(1)\">")},
        {"a colon in the folder name", 4, false, false, QStringLiteral("javascript:x"), QStringLiteral("f"),
         QString(), QStringLiteral("<LINK>"), QStringLiteral("<a href=\"./javascript:x/f\">")},
        {"a name ending in a dot", 0, false, false, QStringLiteral("/d"), QStringLiteral("trail."), QString(),
         QString(), QStringLiteral("<a href=\"/d/trail.\">")},
        {"URL delimiters", 0, false, false, QStringLiteral("/a#b"), QStringLiteral("c?d%e\\f"), QString(),
         QString(), QStringLiteral("<a href=\"/a%23b/c%3Fd%25e%5Cf\">")},
    };
    // Cell texts are set after the writer is made, so each case reads the current row.
    for (const Case& c : cases) {
        auto engine = MakeInput({COL_PATH, COL_EXTENSION});
        ListingOptions& o = engine->m_options;
        o.m_nPathDisplay = c.mode;
        o.m_bFilePrefixInLinks = c.filePrefix;
        o.m_bEndPathWithSeparator = c.endPath;
        o.m_strLinkPattern = c.pattern;
        PageWriter writer(*engine);
        SetText(*engine, COL_PATH, c.path);
        SetText(*engine, COL_NAME, c.name);
        SetText(*engine, COL_EXTENSION, c.extension);
        EXPECT_EQ(writer.MakeFileLink(false), c.link) << c.label;
    }
}

// With no title, the default title carries AM_VERSION, and m_nEncoding 1 gives the UTF-8 meta.
// With no column names the thead is empty.
TEST(HtmlPage, HeadWithoutTitleRowOrColumnNames) {
    auto engine = MakeInput({});
    engine->m_options.m_nEncoding = 1;
    PageWriter writer(*engine);
    const QString header = writer.GetHeader();
    EXPECT_TRUE(header.startsWith(
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"X-UA-Compatible\" "
                       "content=\"IE=edge\" /><meta charset=\"UTF-8\">\n"
                       "<title>Ambrelon v" AM_VERSION " listing</title>\n")));
    EXPECT_TRUE(header.endsWith(QStringLiteral("<table class=\"ambrelontable\">\n<thead>\n\n</thead>\n")));
}

// Splitting the path at a maximum depth of 4 gives columns Path0 to Path3, then Name and Size, so
// the title row spans 6. Lines written to the file end in CR LF, and the size header sorts as a
// number.
TEST(HtmlPage, ColumnSpanCountsEveryPathLevel) {
    auto engine = MakeInput({COL_PATH, COL_SIZE});
    ListingOptions& o = engine->m_options;
    o.m_bPathSeparateColumn = 1;
    o.m_bSplitPath = 1;
    o.m_bColumnNamesInHeader = 1;
    o.m_strTitle = QStringLiteral("T");
    engine->m_nMaxDisplayDepth = 4;
    ResetCellTexts(*engine);
    PageWriter writer(*engine);
    CTestFolder folder;
    // The page is written through Open, BeginListing and Close and read back from disk, so the
    // check sees the real file output.
    ASSERT_TRUE(writer.Open(folder.File(QStringLiteral("x.html")), false));
    writer.BeginListing();
    writer.Close();
    const QString page = QString::fromUtf8(ReadAllBytes(folder.File(QStringLiteral("x.html"))));
    EXPECT_TRUE(page.contains(
        QLatin1String("<tr><th colspan=\"6\">T<br /></th></tr>\r\n"
                      "<tr class=\"colnames\"><th>Path0</th><th>Path1</th><th>Path2</th>"
                      "<th>Path3</th><th>Name</th><th data-sort-method=\"number\">Size</th></tr>")))
        << page.toStdString();
}

// Folder rows get class "d", a cell class "d" plus the level, and the id. File rows get cell class
// "f" plus the level. The name goes through text escaping, so two blanks become &nbsp;&nbsp;,
// while the size text is shown as given.
TEST(HtmlPage, DataCellsAndFolderRows) {
    auto engine = MakeInput({COL_SIZE});
    ListingOptions& o = engine->m_options;
    o.m_bLinksInsideListing = 1;
    o.m_bDrawDirsTree = 1;
    PageWriter writer(*engine);
    writer.GetHeader();
    NewRow(*engine);
    SetText(*engine, COL_NAME, QStringLiteral("a & <b>  'c'"));
    SetText(*engine, COL_SIZE, QStringLiteral("1 KB"));
    EXPECT_EQ(
        writer.FolderRowFor(42, 3),
        QStringLiteral("<tr class=\"d\"><td class=\"d3\" id=\"42\">a &amp; &lt;b&gt;&nbsp;&nbsp;&#39;c&#39;"
                       "</td><td>1 KB</td></tr>\n"));
    EXPECT_EQ(writer.FileRowFor(43, 3),
              QStringLiteral("<tr><td class=\"f3\">a &amp; &lt;b&gt;&nbsp;&nbsp;&#39;c&#39;"
                             "</td><td>1 KB</td></tr>\n"));
    // Successive file row calls can differ in class: id 44 gets "e" and id 45 gets none.
    EXPECT_TRUE(writer.FileRowFor(44, 3).startsWith(QLatin1String("<tr class=\"e\">")));
    EXPECT_TRUE(writer.FileRowFor(45, 3).startsWith(QLatin1String("<tr>")));
}

// Rows give the ids and levels: a folder its own, a file that of the folder it is listed under.
TEST(HtmlPage, RowsOfRecords) {
    auto engine = MakeInput({});
    ListingOptions& o = engine->m_options;
    o.m_bDrawDirsTree = 1;
    o.m_bLinksInsideListing = 1;
    o.m_bLinksToDirs = 1;
    PageWriter writer(*engine);
    writer.GetHeader();
    NewRow(*engine);
    SetText(*engine, COL_NAME, QStringLiteral("n"));

    CAmListingRow folder;
    folder.m_kind = CAmListingRow::FOLDER;
    folder.m_nId = 7;
    folder.m_nLevel = 3;
    // With m_bLinksToDirs the folder name is linked relative to the top, here "./n".
    EXPECT_EQ(writer.GetFolderRow(folder),
              QStringLiteral("<tr class=\"d\"><td class=\"d3\" id=\"7\"><a href=\"./n\">n</a>"
                             "</td></tr>\n"));
    CAmListingRow file;
    file.m_nId = 9;
    file.m_nDisplayFolderId = 7;
    file.m_nLevel = 3;
    EXPECT_EQ(writer.GetFileRow(file), QStringLiteral("<tr><td class=\"f3\">n</td></tr>\n"));
    // A subdirectory entry links to its folder's row.
    file.m_kind = CAmListingRow::SUBFOLDER;
    file.m_nId = 7;
    EXPECT_EQ(writer.GetFileRow(file),
              QStringLiteral("<tr class=\"e\"><td class=\"f3\"><a href=\"#7\">n</a></td></tr>\n"));
}

// Only RUN_PREVIEW and RUN_PRINT_PREVIEW with m_bLimitHtmlPreview cut the rows short. Save and
// print modes, or a preview with the limit off, write every row.
TEST(HtmlPage, PreviewRowLimit) {
    struct Case {
        int runMode;
        bool limit;
        bool truncated;
    };
    const Case cases[] = {
        {RUN_PREVIEW, true, true}, {RUN_PRINT_PREVIEW, true, true}, {RUN_SAVE, true, false},
        {RUN_PRINT, true, false},  {RUN_PREVIEW, false, false},
    };
    for (const Case& c : cases) {
        auto engine = MakeInput({COL_SIZE});
        engine->m_nRunMode = c.runMode;
        engine->m_options.m_bLimitHtmlPreview = c.limit;
        PageWriter writer(*engine);
        writer.GetHeader();
        NewRow(*engine);
        SetText(*engine, COL_NAME, QStringLiteral("f"));
        QStringList rows;
        // rows[k] holds id k + 1, and every hundredth id is a folder row. So rows[9999] (id 10000)
        // would be a folder row if nothing were cut.
        for (uint32_t i = 1; i <= CAmHtmlOutput::kPreviewRowLimit + 2; ++i)
            rows << (i % 100 == 0 ? writer.FolderRowFor(i, 0) : writer.FileRowFor(i, 0));
        EXPECT_TRUE(rows[9998].startsWith(QLatin1String("<tr"))) << c.runMode;
        if (c.truncated) {
            // When cut, the 10000th row becomes this notice, spanning the two columns Name and
            // Size. Every later row returns an empty string.
            EXPECT_EQ(rows[9999], QStringLiteral("<tr><td colspan=\"2\" style=\"font-size:16pt;color:red;"
                                                 "background-color:white;\">PLEASE NOTE! Listing has been "
                                                 "truncated for preview!</td></tr>"));
            EXPECT_TRUE(rows[10000].isEmpty());
            EXPECT_TRUE(rows[10001].isEmpty());
        } else {
            EXPECT_TRUE(rows[9999].startsWith(QLatin1String("<tr class=\"d\">"))) << c.runMode;
            EXPECT_TRUE(rows[10001].contains(QLatin1String("<td>f</td>")));
        }
        // A new header starts the count again.
        writer.GetHeader();
        EXPECT_TRUE(writer.FileRowFor(1, 0).startsWith(QLatin1String("<tr>")));
    }
}

} // namespace
