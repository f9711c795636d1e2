/*
 * Tests the HTML explorer writer's script output using listings made by MakeInput. It covers the
 * per-folder JavaScript arrays of file rows, the escaping of cell texts, tree items and node
 * names, the date-position script, the preview row limit and the embedded icons. Several tests run
 * the output in node or pass it to file and python3, then compare what those read back with the
 * texts that were set. WriteSteps drives one writer through a mix of folder and file rows,
 * clearing and refilling the cells before each file row as a row builder would.
 */
#include "tests/support/explorer_page_helpers.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_input.h"

#include "model/Globals.h"
#include "model/RunMode.h"
#include "model/TextTable.h"
#include "tests/support/html_page_helpers.h"
#include "writers/html/ExplorerHtmlOutput.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <functional>
#include <vector>

namespace {

// One step of a writer's rows: a folder row, or a file row with its Name (and Size) text.
struct Step {
    // A nonzero value marks a folder row; Folder(id) sets only this field, so an id of 0 cannot be
    // a folder step.
    int64_t folder = 0; // folder row of this id; 0 for a file row
    const char* name = "";
    const char* size = "";
    bool subdirectory = false;
    // The folder a file row belongs to when no folder row opened one for it; 0 when none is given.
    int64_t displayFolder = 0;
};

Step Folder(int64_t id) {
    return Step{id};
}
// Size defaults to empty, so it only appears where a case enables the Size column.
Step File(const char* name, int64_t displayFolder = 0, const char* size = "") {
    return Step{0, name, size, false, displayFolder};
}
Step Subdir(const char* name, int64_t displayFolder = 0) {
    return Step{0, name, "", true, displayFolder};
}

// The rows of the steps, then the footer (the template's rest is empty: no template loaded).
QString WriteSteps(CWriterInput& engine, const std::vector<Step>& steps) {
    // The writer is made once, before any step, so what it tracks about open arrays carries from
    // one step to the next.
    ExplorerWriter writer(engine);
    QString out;
    // File row ids start at 100 and rise by one for each file row; folder rows use their step's
    // own id.
    int64_t nextId = 100;
    for (const Step& s : steps) {
        if (s.folder) {
            out += writer.ExplorerFolderRow(s.folder);
            continue;
        }
        // The cells are cleared first so a Size text from an earlier step cannot carry over into a
        // row that gives none.
        NewRow(engine);
        SetText(engine, COL_NAME, QString::fromUtf8(s.name));
        SetText(engine, COL_SIZE, QString::fromUtf8(s.size));
        out += writer.ExplorerFileRow(nextId++, s.displayFolder, s.subdirectory);
    }
    // The '|' marks where the rows end and the footer begins, so each expected text shows what the
    // footer closes: "]\n" when an array is open, nothing when none is.
    return out + QStringLiteral("|") + writer.GetFooter();
}

TEST(ExplorerRows, ArraysOfFoldersAndFiles) {
    // In the expected texts, "fN:[" opens folder N's array and each row is [kind, shown cells…],
    // with kind 1 for a file and 0 for a subdirectory. Rows are joined by ",\n", and "]," closes
    // one array before the next opens.
    const struct {
        const char* name;
        std::function<void(CWriterInput&)> setup;
        std::vector<Step> steps;
        const char* expected;
    } cases[] = {
        {"two folders with one file each",
         nullptr,
         {Folder(1), File("a"), Folder(2), File("b")},
         "f1:[\n[1,'a']],\nf2:[\n[1,'b']|]\n"},
        {"the second file of a folder follows a comma",
         [](CWriterInput& e) { e.m_layout[COL_SIZE].m_bEnabled = true; },
         {Folder(1), File("x"), File("a.txt", 0, "12")},
         "f1:[\n[1,'x',''],\n[1,'a.txt','12']|]\n"},
        {"a row without shown columns",
         [](CWriterInput& e) { e.m_layout[COL_NAME].m_bEnabled = false; },
         {Folder(1), File("a")},
         "f1:[\n[1]|]\n"},
        {"a subdirectory entry is kind 0",
         nullptr,
         {Folder(3), Subdir("sub"), File("f")},
         "f3:[\n[0,'sub'],\n[1,'f']|]\n"},
        {"no folder row: no closing bracket", nullptr, {}, "|"},
        {"an empty folder's array",
         nullptr,
         {Folder(4), Folder(5), File("e")},
         "f4:[\n],\nf5:[\n[1,'e']|]\n"},
        // Without "Directory rows" the file's own folder opens its array.
        {"files without folder rows",
         nullptr,
         {File("a", 7), File("b", 7), File("c", 9)},
         "f7:[\n[1,'a'],\n[1,'b']],\nf9:[\n[1,'c']|]\n"},
        {"a folder row opens the array its files need",
         nullptr,
         {Folder(7), File("a", 7), File("b", 7)},
         "f7:[\n[1,'a'],\n[1,'b']|]\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh input with no extra columns, so only Name is shown unless
        // the case's setup changes the layout.
        auto engine = MakeInput({});
        if (c.setup)
            c.setup(*engine);
        EXPECT_EQ(WriteSteps(*engine, c.steps), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(ExplorerRows, PathPartsAreEscapedOnce) {
    // Path becomes a cell of its own only after m_bPathSeparateColumn is set and ResetCellTexts
    // reads the inline flags again, hence the order of the next two lines.
    auto engine = MakeInput({COL_PATH});
    engine->m_options.m_bPathSeparateColumn = 1;
    ResetCellTexts(*engine);
    ExplorerWriter writer(*engine);
    NewRow(*engine);
    SetText(*engine, COL_PATH, QStringLiteral("D:\\docs\\"));
    SetText(*engine, COL_NAME, QStringLiteral("back\\slash"));
    // The folder row is written first so the file row lands inside folder 1's array; as that
    // array's first row it has no leading separator.
    writer.ExplorerFolderRow(1);
    EXPECT_EQ(writer.ExplorerFileRow(2, 1, false), QStringLiteral("[1,'D:\\\\docs\\\\','back\\\\slash']"));
}

TEST(ExplorerRows, TreeItemOfALevelTwoFolder) {
    auto engine = MakeInput({});
    ExplorerWriter writer(*engine);
    CAmFolderNode folder;
    folder.m_nId = 7;
    folder.m_nLevel = 2;
    folder.m_strPath = QStringLiteral("/top/sub/name");
    // At level 2 the item is indented by two spaces and shows only the last part of the path.
    EXPECT_EQ(writer.FormatTreeItem(folder), QStringLiteral("  <li id=\"7\">name\n"));
    folder.m_strPath = QStringLiteral("/top/a <b>&amp; \"c\"");
    // The name is HTML-escaped once, so an existing "&amp;" becomes "&amp;amp;".
    EXPECT_EQ(writer.FormatTreeItem(folder),
              QStringLiteral("  <li id=\"7\">a &lt;b&gt;&amp;amp; &quot;c&quot;\n"));

    // The root stays "/" even with end set, end adds a trailing '/' to other names, and a path
    // with no '/' comes back whole.
    const struct {
        const char* path;
        bool end;
        const char* name;
    } names[] = {{"/", false, "/"},
                 {"/", true, "/"},
                 {"/usr", false, "usr"},
                 {"/usr/lib", true, "lib/"},
                 {"relative", false, "relative"}};
    for (const auto& n : names)
        EXPECT_EQ(CExplorerHtmlOutput::GetTreeNodeName(QString::fromUtf8(n.path), n.end),
                  QString::fromUtf8(n.name))
            << n.path;
}

// Cell texts reach the page as text: node evaluates the arrays, and the HTML of each cell reads back
// to the text the cell had.
TEST(ExplorerRows, HostileCellTextsStayText) {
    // The texts mix quotes, backslashes, every line terminator including U+2028 and U+2029,
    // closing script tags, array breakouts and control characters. Each must come back unchanged
    // after node parses the arrays.
    const QString texts[] = {
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("DOMAIN\\user"),
        QStringLiteral("ends with \\"),
        QStringLiteral("]]};globalThis.pwned=1;var z={a:[//"),
        QStringLiteral("cr\rlf\nboth\r\nend"),
        QString::fromUtf16(u"line\u2028para\u2029end"),
        QStringLiteral("</script><script>globalThis.pwned=1</script><%FILES%>"),
        QStringLiteral("  two  blanks &amp; <b>"),
        QStringLiteral("\\x41\\u0042\\"),
        QStringLiteral("tab\there\x01"),
    };
    // Name plus these three columns give rows of a kind followed by four cells, which is the row
    // size of 5 checked below.
    auto engine = MakeInput({COL_OWNER, COL_ARTIST, COL_ALBUM});
    ExplorerWriter writer(*engine);
    QString script = QStringLiteral("var files = {\n") + writer.ExplorerFolderRow(1);
    const qsizetype count = static_cast<qsizetype>(std::size(texts));
    for (qsizetype i = 0; i < count; ++i) {
        NewRow(*engine);
        // Adjacent tag cells: one ending in a backslash before one holding script.
        SetText(*engine, COL_NAME, texts[i]);
        // Owner holds the next text, wrapping to the first one on the last row, so every pair of
        // consecutive texts also sits in adjacent cells.
        SetText(*engine, COL_OWNER, texts[(i + 1) % count]);
        // Texts 2 and 3 are that backslash-then-script pair, the same in every row.
        SetText(*engine, COL_ARTIST, texts[2]);
        SetText(*engine, COL_ALBUM, texts[3]);
        script += writer.ExplorerFileRow(10 + i, 1, false);
    }
    script += writer.GetFooter() + QStringLiteral("};\n");
    // Any "</script" would end the page's script element early, whatever the JavaScript around it
    // says, so it must not appear in any case.
    EXPECT_FALSE(script.contains(QLatin1String("</script"), Qt::CaseInsensitive));

    CTestFolder folder;
    const QString page = folder.File(QStringLiteral("page.html"));
    WriteAllBytes(
        page, (QStringLiteral("<html><body><script>") + script + QStringLiteral("</script></body></html>"))
                  .toUtf8());
    // A non-null error means the page's script did not run cleanly. pwned being set would mean a
    // cell text ran as code.
    const QJsonObject result = ReadExplorerPage(page);
    ASSERT_TRUE(result[QStringLiteral("error")].isNull())
        << result[QStringLiteral("error")].toString().toStdString();
    EXPECT_FALSE(result[QStringLiteral("pwned")].toBool());
    // Every row was written under folder 1, so f1 must hold exactly one array per text.
    const QJsonArray rows = result[QStringLiteral("files")].toObject()[QStringLiteral("f1")].toArray();
    ASSERT_EQ(rows.size(), count);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        ASSERT_EQ(row.size(), 5);
        EXPECT_EQ(row[1].toString(), texts[i]) << i;
        EXPECT_EQ(row[2].toString(), texts[(i + 1) % count]) << i;
        EXPECT_EQ(row[3].toString(), texts[2]);
        EXPECT_EQ(row[4].toString(), texts[3]);
    }
}

// The year, month and day values are zero-based character offsets of each field in a date the
// pattern makes, or -1 when the field is missing. For example, "%Y-%m-%d" gives 0, 5 and 8, a
// two-digit %y gives -1 for the year, and an empty pattern gives -1 for all three.
TEST(ExplorerRows, ScriptGivesTheDatePositions) {
    const struct {
        const char* pattern;
        bool activate;
        int year, month, day;
    } cases[] = {
        {"%d-%m-%Y", false, 6, 3, 0},  {"%Y-%m-%d", true, 0, 5, 8}, {"%m/%d/%Y", false, 6, 0, 3},
        {"%d.%m.%y", false, -1, 3, 0}, {"", true, -1, -1, -1},
    };
    for (const auto& c : cases) {
        auto engine = MakeInput({});
        engine->m_options.m_strDatePattern = QString::fromUtf8(c.pattern);
        engine->m_options.m_bLinksInsideListing = c.activate;
        ExplorerWriter writer(*engine);
        const QString script = writer.GetScript();
        ASSERT_TRUE(script.startsWith(QLatin1String("<script type=\"text/javascript\">\n"))) << c.pattern;
        ASSERT_TRUE(script.endsWith(QLatin1String(";\n</script>\n"))) << c.pattern;
        // Drops the 32-character opening tag line and the closing 10-character "</script>\n", so
        // node gets only the statements, still ending in ";\n".
        const QJsonObject vars = RunScriptInNode(script.mid(32, script.size() - 32 - 10));
        EXPECT_EQ(vars[QStringLiteral("yearPosition")].toInt(), c.year) << c.pattern;
        EXPECT_EQ(vars[QStringLiteral("monthPosition")].toInt(), c.month) << c.pattern;
        EXPECT_EQ(vars[QStringLiteral("dayPosition")].toInt(), c.day) << c.pattern;
        EXPECT_EQ(vars[QStringLiteral("shouldActivateKey")].toBool(), c.activate) << c.pattern;
    }
    auto engine = MakeInput({});
    engine->m_options.m_strDatePattern = QStringLiteral("%d-%m-%Y");
    // The exact text also fixes the order and spacing of the four variables.
    EXPECT_EQ(ExplorerWriter(*engine).GetScript(),
              QStringLiteral("<script type=\"text/javascript\">\nvar yearPosition = 6;var monthPosition = 3;"
                             "var dayPosition = 0;var shouldActivateKey = false;\n</script>\n"));
}

// Only file rows count towards the preview limit; the 10,000th is the notice, the later ones nothing.
TEST(ExplorerRows, PreviewLimitCountsFileRows) {
    // Both modes get the same rows, but the test expects truncation only in RUN_PREVIEW with the
    // limit option on.
    for (const int32_t mode : {int32_t(RUN_PREVIEW), int32_t(RUN_SAVE)}) {
        auto engine = MakeInput({});
        engine->m_options.m_bLimitHtmlPreview = 1;
        engine->m_nRunMode = mode;
        ExplorerWriter writer(*engine);
        QString out = writer.ExplorerFolderRow(1);
        // Rows 1 to limit−1 are normal, row limit becomes the notice, and the two rows after it
        // produce nothing.
        for (uint32_t i = 1; i <= CAmHtmlOutput::kPreviewRowLimit + 2; ++i) {
            // Folder rows at i = 500, 1500, … 9500 add ten arrays to folder 1's, which is where
            // the count of 11 below comes from; they do not count toward the limit.
            if (i % 1000 == 500)
                out += writer.ExplorerFolderRow(1 + i);
            NewRow(*engine);
            SetText(*engine, COL_NAME, QStringLiteral("n%1").arg(i));
            // File ids start at 1000001, well apart from the folder ids 1 to 9501 used here.
            const QString row = writer.ExplorerFileRow(i + 1000000, 0, false);
            if (mode == RUN_SAVE || i < CAmHtmlOutput::kPreviewRowLimit)
                EXPECT_TRUE(row.endsWith(QStringLiteral("[1,'n%1']").arg(i))) << i;
            else if (i == CAmHtmlOutput::kPreviewRowLimit)
                EXPECT_EQ(row, QStringLiteral(",\n[\"") + Globals().Text(IDS_PREVIEW_TRUNCATED) +
                                   QStringLiteral("\"]"));
            else
                EXPECT_TRUE(row.isEmpty()) << i;
            out += row;
        }
        out += writer.GetFooter();
        // Node must parse the whole output, notice included, as an object literal with one key per
        // folder row.
        const QJsonObject result =
            RunScriptInNode(QStringLiteral("var files = {\n") + out + QStringLiteral("};"));
        EXPECT_TRUE(result[QStringLiteral("error")].isNull())
            << result[QStringLiteral("error")].toString().toStdString();
        EXPECT_EQ(result[QStringLiteral("files")].toObject().size(), 11) << mode;
    }
}

TEST(ExplorerIcons, DecodeToSixteenBySixteenPngImages) {
    auto engine = MakeInput({});
    ExplorerWriter writer(*engine);
    for (const QString& base64 : {writer.FolderIcon(), writer.FileIcon()}) {
        ASSERT_FALSE(base64.isEmpty());
        // AbortOnBase64DecodingErrors makes invalid base64 decode to an empty array instead of
        // skipping the bad characters.
        const QByteArray png =
            QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Standard base64 of the PNG bytes as they are: the file ends with the IEND chunk.
        EXPECT_EQ(png.toBase64(), base64.toLatin1());
        EXPECT_TRUE(png.endsWith(QByteArray::fromHex("0000000049454e44ae426082")));
        const QString described =
            QString::fromUtf8(RunTool(QStringLiteral("file"), {QStringLiteral("-")}, png));
        EXPECT_TRUE(described.contains(QLatin1String("PNG image data, 16 x 16, 8-bit/color RGBA")))
            << described.toStdString();
        // Every chunk's CRC, and the scan lines inflate to 16 rows of 1 + 16 x 4 bytes.
        const QByteArray check = RunPython(QStringLiteral(R"(
import sys, zlib, struct, base64
data = base64.b64decode(sys.argv[1])
pos, idat, alpha = 8, b'', set()
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0], kind
    if kind == b'IDAT':
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
assert len(raw) == 16 * 65, len(raw)
for y in range(16):
    assert raw[y * 65] == 0
    alpha.update(raw[y * 65 + 4:y * 65 + 65:4])
print(sorted(alpha))
)"),
                                           {base64});
        // The alpha values used are exactly fully transparent and fully opaque, with nothing in
        // between.
        EXPECT_EQ(check.trimmed(), QByteArray("[0, 255]"));
    }
}

} // namespace
