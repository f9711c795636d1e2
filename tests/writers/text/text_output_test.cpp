/*
 * Tests how the plain-text writer lays out listing rows. Each test builds an engine with
 * MakeInput, sets options and column widths on it, and wraps it in a TxtWriter. The cells come in
 * through NewRow and SetText, and the result is read back as FileRow, FolderRow, header text or
 * the layout the writer left behind. The tests cover cut and wrapped cells, flattened line breaks,
 * control characters shown as '?', dash rules around folder rows, widths grown by the measuring
 * pass, and split path titles and parts.
 */
#include "tests/support/tool_helpers.h"
#include "tests/support/txt_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <ctime>

// Each column after the first takes one separating blank plus its width, so a line is 10 + (1 + 4)
// + (1 + 10) = 26 characters before its line feed; the size "12" sits at the right of its 4
// places.
TEST(TextOutput, FitCellPadsCutsAndWraps) {
    auto engine = MakeInput({COL_SIZE, COL_ATTRIBUTES});
    engine->m_layout[COL_NAME].m_nWidth = 10;
    engine->m_layout[COL_SIZE].m_nWidth = 4;
    engine->m_layout[COL_ATTRIBUTES].m_nWidth = 10;
    TxtWriter writer(*engine);
    NewRow(*engine);
    SetText(*engine, COL_NAME, "abcdefghijklmnopqrstuvwxy");
    SetText(*engine, COL_SIZE, "12");
    SetText(*engine, COL_ATTRIBUTES, "abcde");
    // Without "Wrap columns": one line, cut to the width; centre alignment: 2 blanks before, 3 after.
    EXPECT_EQ(writer.FileRow(), QStringLiteral("abcdefghij   12   abcde   \n"));
    // With wrapping on, the 15 characters of the name that were cut go on two more lines of 10,
    // and the other columns are blank-filled to the full 26 places.
    engine->m_options.m_bWrapColumns = 1;
    EXPECT_EQ(writer.FileRow(), QStringLiteral("abcdefghij   12   abcde   \n"
                                               "klmnopqrst                \n"
                                               "uvwxy                     \n"));
    // A column without width never continues the row.
    engine->m_layout[COL_SIZE].m_nWidth = 0;
    // The 25-character name in width 10 still sets three lines, so the zero-width size column adds
    // no line of its own.
    EXPECT_EQ(writer.FileRow().count(QLatin1Char('\n')), 3);
}

// With no extra columns a row is just the name, blank-filled to the name width of 10.
TEST(TextOutput, OnlyNameAndLineBreaksInCells) {
    auto engine = MakeInput({});
    TxtWriter writer(*engine);
    NewRow(*engine);
    SetText(*engine, COL_NAME, "abc");
    EXPECT_EQ(writer.FileRow(), QStringLiteral("abc       \n"));
    // A line feed and a carriage return each become one blank, so the row stays a single line.
    SetText(*engine, COL_NAME, "a\nb\rc");
    EXPECT_EQ(writer.FileRow(), QStringLiteral("a b c     \n"));
}

TEST(TextOutput, ControlCharactersShowAsQuestionMarks) {
    const struct {
        const char16_t* name;
        const char16_t* shown;
    } cases[] = {
        {u"\x1b[2Jx", u"?[2Jx"},                        // ESC starts a terminal sequence
        {u"a\x01\x07\tb", u"a???b"},                    // C0, bell, tab
        {u"del\x7f", u"del?"},                          // DEL
        {u"c1\u0085\u009b", u"c1??"},                   // C1: NEL and CSI
        {u"\u00a0\u00e9\u2028", u"\u00a0\u00e9\u2028"}, // printable beyond C1 stays
    };
    auto engine = MakeInput({});
    TxtWriter writer(*engine);
    // Every case must show its name's start as given and leave only blanks after it up to the line
    // feed, so nothing of a replaced character reaches the output.
    for (const auto& c : cases) {
        NewRow(*engine);
        SetText(*engine, COL_NAME, QString::fromUtf16(c.name));
        const QString row = writer.FileRow();
        const QString shown = QString::fromUtf16(c.shown);
        EXPECT_TRUE(row.startsWith(shown)) << row.toStdString();
        // Counts blanks in the rest of the row: all of it except the final line feed must be
        // blanks.
        EXPECT_EQ(row.mid(shown.size()).count(QLatin1Char(' ')), row.size() - shown.size() - 1)
            << row.toStdString();
    }
}

// The dash rule is as long as the row: name width 10, one blank and size width 4 make 15.
TEST(TextOutput, FolderRowBetweenDashLines) {
    auto engine = MakeInput({COL_SIZE});
    engine->m_options.m_bFileRows = 1;
    engine->m_layout[COL_SIZE].m_nWidth = 4;
    TxtWriter writer(*engine);
    SetText(*engine, COL_NAME, "dir");
    SetText(*engine, COL_SIZE, "5");
    const QString row = writer.FolderRow();
    EXPECT_EQ(row, QStringLiteral("---------------\ndir           5\n---------------\n"));
    // When folders are drawn as a tree, the rules go and only the row itself is written.
    engine->m_options.m_bDrawDirsTree = 1;
    EXPECT_EQ(writer.FolderRow(), QStringLiteral("dir           5\n"));
}

// In the measuring pass the writer returns no text at all and only widens the layout to what it
// has seen.
TEST(TextOutput, MeasuringPassGrowsWidthsToNamesAndValues) {
    auto engine = MakeInput({COL_SIZE, COL_TYPE}, 1);
    engine->m_options.m_bAutoColumnWidths = 1;
    engine->m_options.m_bColumnNamesInHeader = 1;
    engine->m_bMeasuringPass = 1;
    TxtWriter writer(*engine);
    EXPECT_EQ(writer.GetHeader(), QString());
    NewRow(*engine);
    SetText(*engine, COL_NAME, "a-long-file-name");
    SetText(*engine, COL_SIZE, "12");
    SetText(*engine, COL_TYPE, "");
    EXPECT_EQ(writer.FileRow(), QString());
    // The name column grows to the 16 characters of "a-long-file-name".
    EXPECT_EQ(engine->m_layout[COL_NAME].m_nWidth, 16);
    EXPECT_EQ(engine->m_layout[COL_SIZE].m_nWidth, 4); // "Size" is longer than every value
    // An empty value does not widen the column beyond what it already had.
    EXPECT_EQ(engine->m_layout[COL_TYPE].m_nWidth, 4);
}

TEST(TextOutput, SplitPathHeaderAndParts) {
    auto engine = MakeInput({COL_PATH}, 6);
    ListingOptions& o = engine->m_options;
    o.m_bSplitPath = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bColumnNamesInHeader = 1;
    // Depth 3 with split paths gives one title and one width per level.
    engine->m_nMaxDisplayDepth = 3;
    ResetCellTexts(*engine);
    engine->m_layout[COL_PATH].m_nWidth = 20;
    TxtWriter writer(*engine);
    writer.BeginListing(DescribeForTest(*engine));
    EXPECT_EQ(writer.Titles()[COL_PATH].m_strText, QStringLiteral("Path0/Path1/Path2/"));
    // Auto widths are off, so each of the 3 levels gets the path width divided among them: 20 / 3
    // = 6 by integer division.
    EXPECT_EQ(writer.MeasuredWidths().m_pathLevels, QList<int32_t>({6, 6, 6}));
    QStringList parts;
    // Records each part and hands it back unchanged, so the built text is just the parts in order.
    auto collect = [&](const QString& p) {
        parts << p;
        return p;
    };
    // The leading separator stays on the first part, and only 3 levels are taken, so "2024" is
    // dropped.
    SetText(*engine, COL_PATH, "/home/user/photos/2024");
    writer.Take(CAmListingRow::FILE);
    writer.BuildPathCells(collect);
    EXPECT_EQ(parts, QStringList({"/home", "user", "photos"}));
    parts.clear();
    // A leading "//" stays whole on the first part; with only two components the third level is
    // empty.
    SetText(*engine, COL_PATH, "//server/share");
    writer.Take(CAmListingRow::FILE);
    writer.BuildPathCells(collect);
    EXPECT_EQ(parts, QStringList({"//server", "share", ""}));
}
