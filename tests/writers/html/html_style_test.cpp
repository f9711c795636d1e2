/*
 * Tests the HTML writer's helpers for styles and scripts. Colours are written as hex text. Fonts
 * and element colours become CSS declarations. Column rules follow the display order and the tree
 * indentation by level. A user style sheet is read from a file or taken as text, and script files
 * from a folder are embedded in script elements. ShownColumns builds the column cells and layout
 * that the column and tree tests pass to the style builders.
 */
#include "writers/html/HtmlScripts.h"
#include "writers/html/HtmlStyle.h"

#include "tests/support/tool_helpers.h"
#include "tests/support/writer_input.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Cells = std::array<CAmListingColumn, COLUMN_COUNT>;

// Shown columns and the options that lay them out.
struct Columns {
    // Value-initialised, so every column starts disabled; only the ids passed to ShownColumns get
    // enabled.
    Cells cells{};
    ListingOptions layout;
};

// The given columns shown, in that display order, with their alignments.
Columns ShownColumns(std::initializer_list<std::pair<int, int>> idsAndAlignments) {
    Columns columns;
    int position = 0;
    // Each pair is a column id and its alignment code. Its position in the list is its display
    // position, so the list order is the order the style rules must follow.
    for (auto [id, align] : idsAndAlignments) {
        columns.cells[static_cast<size_t>(id)].m_bEnabled = true;
        columns.layout.m_columnAlign[static_cast<size_t>(id)] = align;
        columns.layout.m_columnOrder[static_cast<size_t>(position++)] = id;
    }
    // The remaining positions show hidden columns.
    for (int id = 0; id < COLUMN_COUNT && position < COLUMN_COUNT; ++id) {
        if (!columns.cells[static_cast<size_t>(id)].m_bEnabled)
            columns.layout.m_columnOrder[static_cast<size_t>(position++)] = id;
    }
    return columns;
}

TEST(HtmlStyle, ColoursAreRedGreenBlueFromTheLowByteUp) {
    // The low byte is red. So 0x00332211 gives red 11, green 22 and blue 33, and the top byte
    // never shows, as 0xFFFFFFFF gives "ffffff".
    EXPECT_EQ(HtmlColorText(0x00332211), QStringLiteral("112233"));
    EXPECT_EQ(HtmlColorText(0x000000FF), QStringLiteral("ff0000"));
    EXPECT_EQ(HtmlColorText(0xFFFFFFFF), QStringLiteral("ffffff"));
}

TEST(HtmlStyle, FontDeclarations) {
    struct Case {
        bool italic, underline, strike;
        const char* tail;
    };
    const Case cases[] = {
        {false, false, false, "font-style:normal;font-weight:400;text-decoration:none;"},
        {true, false, false, "font-style:italic;font-weight:400;text-decoration:none;"},
        {false, true, false, "font-style:normal;font-weight:400;text-decoration:underline ;"},
        {false, true, true, "font-style:normal;font-weight:400;text-decoration:line-through underline ;"},
    };
    for (const Case& c : cases) {
        FontSpec font;
        font.m_strFaceName = QStringLiteral("DejaVu Sans");
        font.m_nWeight = 400;
        font.m_bItalic = c.italic;
        font.m_bUnderline = c.underline;
        font.m_bStrikeOut = c.strike;
        // Each declaration list starts with the size and the quoted face. The expected tails show
        // that underline and strike-through share a single text-decoration, with line-through
        // written first.
        EXPECT_EQ(FormatFontStyle(font, 9),
                  QStringLiteral("font-size:9pt;font-family:\"DejaVu Sans\";") + QLatin1String(c.tail));
    }
    FontSpec font;
    font.m_strFaceName = QStringLiteral("Evil\";}</style><script>");
    // A face name holding a closing style tag must not reach the output unchanged, or it would end
    // the style element early.
    EXPECT_FALSE(FormatFontStyle(font, 9).contains(QLatin1String("</style")));
    // The 39 characters are the 25 of the background declaration plus the 14 of the colour.
    // 0x00000080 has red 80 in its low byte, so it becomes #800000.
    EXPECT_EQ(FormatElementStyle(0x00FFFFFF, 0x00000080, FontSpec{}, 10).left(39),
              QStringLiteral("background-color:#ffffff;color:#800000;"));
}

TEST(HtmlStyle, ColumnRulesFollowTheDisplayOrder) {
    const Columns nameThenSize = ShownColumns({{COL_NAME, 0}, {COL_SIZE, 1}});
    // Alignment 0 gives left alignment with wrapping, and alignment 1 gives right alignment with
    // nowrap. The second displayed column is selected by the td+td sibling chain.
    EXPECT_EQ(
        GetColumnStyles(nameThenSize.cells, nameThenSize.layout, 0, QStringLiteral(".ambrelontable"),
                        std::nullopt, false),
        QStringLiteral(".ambrelontable td {text-align:left; white-space:normal; text-wrap:normal; }\n"
                       ".ambrelontable td+td {text-align:right; white-space:nowrap; text-wrap:none; }\n"));

    // The split Path column takes one position per level; an inline column takes none.
    Columns withPath = ShownColumns({{COL_PATH, 0}, {COL_NAME, 0}, {COL_EXTENSION, 2}});
    withPath.cells[COL_EXTENSION].m_bInline = true;
    // Path split over 3 levels fills positions 1 to 3 (th to th+th+th), and Name takes position 4.
    // That makes 4 rules, one per line. Extension is inline, so its alignment 2 yields no rule and
    // "center" never appears.
    const QString rules =
        GetColumnStyles(withPath.cells, withPath.layout, 3, QStringLiteral("p"), std::nullopt, true);
    EXPECT_EQ(rules.count(QLatin1Char('\n')), 4);
    EXPECT_TRUE(rules.contains(QLatin1String("p th+th+th {text-align:left; white-space:nowrap;")));
    EXPECT_TRUE(rules.contains(QLatin1String("p th+th+th+th {text-align:left; white-space:normal;")));
    EXPECT_FALSE(rules.contains(QLatin1String("center")));

    // With a colour, the other columns get the lighter one.
    const QString coloured = GetColumnStyles(nameThenSize.cells, nameThenSize.layout, 0, QStringLiteral("x"),
                                             ColorRef{0x00402010}, false);
    // Only the wrapping Name column gets the given colour 0x00402010, written as #102040. The
    // nowrap Size column gets the lighter #8890a0.
    EXPECT_TRUE(coloured.contains(QLatin1String("text-wrap:normal;color:#102040; }")));
    EXPECT_TRUE(coloured.contains(QLatin1String("text-wrap:none;color:#8890a0; }")));
}

TEST(HtmlStyle, TreeIndentationRulesPerLevel) {
    Columns columns = ShownColumns({{COL_NAME, 0}});
    ListingOptions& o = columns.layout;
    o.m_bDrawDirsTree = 1;
    const Cells& cells = columns.cells;
    // With the tree drawn, levels 0 to 2 give directory cells 20, 35 and 50 px and file cells 35,
    // 50 and 65 px. So a file is indented like a directory one level deeper, and no rule goes past
    // the last level passed.
    const QString css = BuildListingStyleRules(o, cells, 0, 2);
    for (const char* rule : {"td.d0\n{\npadding-left: 20px;\n}\n", "td.d1\n{\npadding-left: 35px;\n}\n",
                             "td.d2\n{\npadding-left: 50px;\n}\n", "td.f0\n{\npadding-left: 35px;\n}\n",
                             "td.f1\n{\npadding-left: 50px;\n}\n", "td.f2\n{\npadding-left: 65px;\n}\n"})
        EXPECT_TRUE(css.contains(QLatin1String(rule))) << rule;
    EXPECT_FALSE(css.contains(QLatin1String("td.d3")));
    o.m_bDrawDirsTree = 0;
    // With the tree off, no level rules are produced at all.
    EXPECT_FALSE(BuildListingStyleRules(o, cells, 0, 2).contains(QLatin1String("td.d0")));
}

TEST(HtmlStyle, UserStyleSheetFromFileOrText) {
    CTestFolder folder;
    const QByteArray rules = QByteArray("p { content: \"\xC3\xA9\"; }\r\nb { }");
    WriteAllBytes(folder.File(QStringLiteral("plain.css")), rules);
    WriteAllBytes(folder.File(QStringLiteral("bom8.css")), QByteArray("\xEF\xBB\xBF") + rules);
    QByteArray utf16;
    // Writes each UTF-16 code unit low byte first, giving little-endian text. The bom16 file
    // prefixes it with FF FE, and the nobom16 file has no mark at all.
    for (QChar c : QString::fromUtf8(rules)) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    WriteAllBytes(folder.File(QStringLiteral("bom16.css")), QByteArray("\xFF\xFE") + utf16);
    WriteAllBytes(folder.File(QStringLiteral("nobom16.css")), utf16);
    WriteAllBytes(folder.File(QStringLiteral("close.css")), "a{}\n</style><script>alert(1)</script>\n");

    // Every readable form must decode to the same text. CRLF is turned into LF and a final newline
    // is added.
    const QString expected = QString::fromUtf8("p { content: \"\xC3\xA9\"; }\nb { }\n");
    struct Case {
        int on;
        QString text;
        QString body; // between the style tags; null: no element at all
    };
    // An off switch or empty text gives no element. Text that names no file is used as the CSS
    // itself, and a closing style tag inside the sheet is escaped as <\/style.
    const Case cases[] = {
        {0, folder.File(QStringLiteral("plain.css")), QString()},
        {1, QString(), QString()},
        {1, folder.File(QStringLiteral("plain.css")), expected},
        {1, folder.File(QStringLiteral("bom8.css")), expected},
        {1, folder.File(QStringLiteral("bom16.css")), expected},
        {1, folder.File(QStringLiteral("nobom16.css")), expected},
        {1, QStringLiteral("td { color: red; }"), QStringLiteral("td { color: red; }")},
        {1, folder.File(QStringLiteral("close.css")),
         QStringLiteral("a{}\n<\\/style><script>alert(1)</script>\n")},
        // An existing path that cannot be read as a file contributes nothing.
        {1, folder.Path(), QStringLiteral("")},
    };
    for (const Case& c : cases) {
        ListingOptions o;
        o.m_bExternalCss = c.on;
        o.m_strExternalCssPath = c.text;
        const QString sheet = GetUserStyleSheet(o);
        if (c.body.isNull())
            EXPECT_TRUE(sheet.isEmpty()) << c.text.toStdString();
        else
            EXPECT_EQ(sheet,
                      QStringLiteral("<style type=\"text/css\">\n") + c.body + QStringLiteral("</style>\n"))
                << c.text.toStdString();
    }
}

TEST(HtmlScripts, FilesAreEmbeddedInOrdinalOrder) {
    CTestFolder folder;
    const QString dir = folder.Path() + QLatin1Char('/');
    WriteAllBytes(dir + QStringLiteral("b.js"), "var b = 1;\r\nvar b2 = '</script>';\r\n");
    WriteAllBytes(dir + QStringLiteral("a.js"), "var a = 1;");
    WriteAllBytes(dir + QStringLiteral("B.js"), "");
    WriteAllBytes(dir + QStringLiteral("notes.txt"), "not a script");
    // Only the .js files are embedded, in byte order, so "B.js" (empty, giving an empty element)
    // comes before "a.js" and "b.js". CRLF becomes LF, and a closing script tag inside a script is
    // escaped.
    const QString html = EmbedScriptFiles(dir);
    EXPECT_EQ(html, QStringLiteral("<script type=\"text/javascript\">\n</script>\n"
                                   "<script type=\"text/javascript\">\nvar a = 1;\n</script>\n"
                                   "<script type=\"text/javascript\">\nvar b = 1;\nvar b2 = '<\\/script>';\n"
                                   "</script>\n"));
    // A folder that does not exist gives no elements.
    EXPECT_TRUE(EmbedScriptFiles(dir + QStringLiteral("missing/")).isEmpty());
}

TEST(HtmlScripts, ProgramFolderHoldsTheListingScripts) {
    const QString html = EmbedScriptFiles(QStringLiteral(AM_BIN_DIR "/HtmlOutput/"));
    const qsizetype jquery = html.indexOf(QLatin1String("jQuery"));
    const qsizetype floatThead = html.indexOf(QLatin1String("floatThead"));
    ASSERT_GE(jquery, 0);
    ASSERT_GT(floatThead, jquery);
    EXPECT_GT(html.indexOf(QLatin1String("Tablesort")), floatThead);
    // Equal counts of opening and closing tags mean no script text closed its element early.
    EXPECT_EQ(html.count(QLatin1String("</script>")), html.count(QLatin1String("<script ")));
}

} // namespace
