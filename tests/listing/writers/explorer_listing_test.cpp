/*
 * Writes one fixture tree twice with the same options: first as an Explorer-mode HTML page, then
 * as a CSV listing. It then checks the page's folder tree and per-folder file arrays against both
 * that CSV and an os.walk of the fixture. Each kOptionSets entry becomes one parameterized test;
 * its setup lambda adjusts the options on top of those WriteExplorerAndCsv sets. Its groupLevel
 * and plainTitles fields tell the Python comparison which folders to expect and whether tree
 * titles can be matched to disk paths. ReadExplorerPage gives a JSON object whose tree, files,
 * head, divs, vars, left and pwned entries the test then inspects per option set.
 */
#include "tests/support/explorer_page_helpers.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include "engine/rows/ListingSummary.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <cctype>
#include <functional>
#include <ostream>

namespace {

// The Explorer-mode page and the CSV listing of one fixture with the same options; the CSV carries
// the folder id each file is listed under.
struct Written {
    // Path of the HTML file.
    QString page;
    // Text returned by the HTML write, used for the literal-substring checks.
    QString pageText;
    // Path of the CSV file written from the same fixture.
    QString csv;
    // Summary line read from the engine's counters after the HTML write and before the CSV write.
    QString summary;
};

// The setup callback runs after the common options and before FillFromDisk, so it can override any
// of them. The fixture is filled once and written twice, which keeps both files listing the same
// entries.
Written WriteExplorerAndCsv(const CTestFolder& folder, const QString& root, const QString& name,
                            const std::function<void(ListingOptions&, CAmListingEngine&)>& setup) {
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_columnOn[COL_PATH] = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_columnOn[COL_SIZE] = 1;
    o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
    o.m_bColumnNamesInHeader = 1;
    // The comparison finds the CSV's column-names row by its "Folder id" column and matches file
    // rows by "Parent folder id", so both columns must be present.
    o.m_bIncludeFolderInfo = 1;
    o.m_nOutputType = OUTPUT_HTML;
    o.m_bExplorerMode = 1;
    setup(o, *fixture.engine);
    fixture.FillFromDisk();
    Written w;
    w.page = folder.File(name + QStringLiteral(".html"));
    w.pageText = fixture.Write(w.page);
    w.summary = fixture.engine->m_counters.m_strSummary[SUMMARY_LINE];
    // Explorer mode is switched off for the CSV write; the HTML output type and mode set above no
    // longer apply to it.
    o.m_nOutputType = OUTPUT_CSV;
    o.m_bExplorerMode = 0;
    w.csv = folder.File(name + QStringLiteral(".csv"));
    fixture.Write(w.csv);
    return w;
}

// Compares the page with the CSV listing and the folders on disk: one tree item per folder within the
// group level, nested as on disk; each "f<id>" array holds exactly the file rows the CSV lists under
// folder id <id>, in the same order and with the same cell texts.
QStringList CompareWithCsvAndDisk(const QJsonObject& page, const QString& csv, const QString& root,
                                  int groupLevel, bool plainTitles, bool treeIndent) {
    // The page object is saved beside the CSV because the script reads it by path as its first
    // argument.
    const QString pageJson = csv + QStringLiteral(".page.json");
    WriteAllBytes(pageJson, QJsonDocument(page).toJson());
    // A disk folder is expected as a tree item when its depth below the root is at most
    // groupLevel, or always when groupLevel is negative. With level 1, "fixture" (depth 0) and its
    // direct subfolders (depth 1) are expected. Tree paths are rebuilt through parent ids only
    // when plainTitles is set. CSV file rows are those after the header that have its full width
    // and an empty Folder id. Each is cut to the page's column names and matched, in order, to the
    // array whose key, minus its first character, equals its parent folder id.
    const QByteArray out = RunPython(QStringLiteral(R"(
import sys, os, csv, json
page = json.load(open(sys.argv[1], encoding='utf-8'))
root, group, plain = sys.argv[3], int(sys.argv[4]), sys.argv[5] == '1'
problems = []
# A name as listings show it: each byte that is not UTF-8 as its escape.
def text(name):
    return ''.join('\\x%02X' % (ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in name)

# Folders on disk by path below the root's parent, with their depth.
folders = {}
for dirpath, dirnames, filenames in os.walk(root):
    rel = os.path.relpath(dirpath, os.path.dirname(root))
    parts = [text(p) for p in rel.split(os.sep)]
    if group < 0 or len(parts) - 1 <= group:
        folders['/'.join(parts)] = len(parts) - 1
tree = page['tree']
ids = [item['id'] for item in tree]
if len(set(ids)) != len(ids):
    problems.append('tree ids repeat: %r' % ids)
if len(tree) != len(folders):
    problems.append('tree items %d, folders %d' % (len(tree), len(folders)))
if plain:
    by_id = {item['id']: item for item in tree}
    def path(item):
        return (path(by_id[item['parent']]) + '/' if item['parent'] else '') + item['title']
    shown = sorted(path(item) for item in tree)
    if shown != sorted(folders):
        problems.append('tree paths %r, folders %r' % (shown, sorted(folders)))

# The CSV's column-names row and file rows (no title or summary lines, no folder rows), reduced to the
# columns the page shows (the CSV also has the merged ones).
rows = list(csv.reader(open(sys.argv[2], encoding='utf-8-sig', newline='')))
head = next(r for r in rows if 'Folder id' in r)
rows = [r for r in rows[rows.index(head) + 1:] if len(r) == len(head)]
folder_id, parent_id, name = head.index('Folder id'), head.index('Parent folder id'), head.index('Name')
files = [r for r in rows if not r[folder_id]]
# The text listings draw the tree by indenting names.
if sys.argv[6] == '1':
    for r in files:
        r[name] = r[name].lstrip(' ')
shown = [head.index(h) for h in page['head']]
if len(shown) < 5:
    problems.append('column names %r' % page['head'])
for r in files:
    r.append(r[parent_id])
files = [[r[i] for i in shown] + [r[-1]] for r in files]
arrays = page['files']
listed = 0
for key, array in arrays.items():
    if key[1:] not in ids:
        problems.append('%s has no tree item' % key)
    expected = [r[:-1] for r in files if r[-1] == key[1:]]
    got = [row[1:] for row in array]
    listed += len(got)
    if got != expected:
        problems.append('%s: page %r, csv %r' % (key, got, expected))
if listed != len(files):
    problems.append('page rows %d, csv rows %d' % (listed, len(files)))
print(json.dumps({'problems': problems, 'files': len(files), 'folders': len(folders)}))
)"),
                                     {pageJson, csv, root, QString::number(groupLevel),
                                      plainTitles ? QStringLiteral("1") : QStringLiteral("0"),
                                      treeIndent ? QStringLiteral("1") : QStringLiteral("0")});
    // The script also fails a page showing fewer than five column names. It leaves out the first
    // cell of every page row when matching.
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    QStringList problems;
    for (const QJsonValue& p : result[QStringLiteral("problems")].toArray())
        problems << p.toString();
    // If the script prints nothing parseable, "files" reads as 0, so this also reports a failed
    // script, with its output attached.
    if (result[QStringLiteral("files")].toInt() < 10)
        problems << QStringLiteral("too few files compared: ") + QString::fromUtf8(out);
    return problems;
}

// One option set of the Explorer-mode listing; each runs as a test of its own.
struct OptionSet {
    // Used as the test name and matched by prefix in the test body to choose per-set checks. A
    // renamed set silently loses those checks.
    const char* name;
    std::function<void(ListingOptions&, CAmListingEngine&)> setup;
    int groupLevel;   // "Group directories:" level, -1 when off
    // False where tree items carry more than the bare folder name, so the path comparison is
    // skipped.
    bool plainTitles; // tree items show the folder names as they are
};

// Lets gtest print the parameter by its name rather than as raw bytes.
void PrintTo(const OptionSet& set, std::ostream* os) {
    *os << set.name;
}

const OptionSet kOptionSets[] = {
    {"plain", [](ListingOptions&, CAmListingEngine&) {}, -1, true},
    {"tree", [](ListingOptions& o, CAmListingEngine&) { o.m_bDrawDirsTree = 1; }, -1, true},
    {"links and subdirectory entries",
     [](ListingOptions& o, CAmListingEngine&) {
         // This is the only set whose name starts with "links", the one set in which the page must
         // have shouldActivateKey true.
         o.m_bLinksToFiles = o.m_bLinksToDirs = o.m_bFilePrefixInLinks = o.m_bLinksInsideListing = 1;
         o.m_bSubdirectories = 1;
     },
     -1, true},
    {"group level 1",
     [](ListingOptions& o, CAmListingEngine&) {
         o.m_bGroupDirs = 1;
         // Must agree with the set's groupLevel field, which fixes how many folder levels the
         // comparison expects.
         o.m_nGroupDirsLevel = 1;
     },
     1, true},
    {"summary at the top with title",
     [](ListingOptions& o, CAmListingEngine&) {
         o.m_bDisplaySummary = 1;
         // Position 0 puts the summary in the header div; the test requires no footer div then.
         o.m_nSummaryPosition = 0;
         o.m_bProgramInfoInHeader = 1;
         // The test expects this text, placeholders included, unchanged in the header and at the
         // start of the page title, so neither placeholder is filled in.
         o.m_strTitle = QStringLiteral("Files <%FILES%> <%TREE%> \\ </script>");
     },
     -1, true},
    {"summary at the bottom with user style sheet",
     [](ListingOptions& o, CAmListingEngine&) {
         o.m_bDisplaySummary = 1;
         o.m_nSummaryPosition = 1;
         o.m_bExternalCss = 1;
         // The page text must hold this comment with "</style>" written as "<\/style>", and the
         // page must not set pwned.
         o.m_strExternalCssPath =
             QStringLiteral("td{color:red} /* <%FILES%> </style><script>globalThis.pwned=1</script> */");
     },
     -1, true},
    {"day-month-year dates with times",
     [](ListingOptions& o, CAmListingEngine&) {
         // In a date such as "31-12-2023" the day starts at offset 0, the month at 3 after "31-",
         // and the year at 6 after "31-12-". These are the positions the test expects in the
         // page's vars.
         o.m_strDatePattern = QStringLiteral("%d-%m-%Y");
         o.m_bShowTimeInDates = 1;
     },
     -1, true},
    {"directory rows off",
     [](ListingOptions& o, CAmListingEngine&) {
         // Even without directory rows the tree and arrays must still match the CSV and the disk.
         o.m_bDirectoryRows = 0;
         o.m_bSubdirectories = 1;
     },
     -1, true},
    {"file counts and separators in the tree",
     [](ListingOptions& o, CAmListingEngine&) {
         o.m_bFileCountInDirRow = 1;
         o.m_bEndDirsWithSeparator = 1;
     },
     -1, false},
    {"preview limit below the limit",
     [](ListingOptions& o, CAmListingEngine& e) {
         // Turning on the preview limit in preview mode must leave every row in place, since the
         // arrays are still compared with the full CSV.
         o.m_bLimitHtmlPreview = 1;
         e.m_settings.m_nRunMode = RUN_PREVIEW;
     },
     -1, true},
};

class ExplorerListing : public testing::TestWithParam<OptionSet> {};

TEST_P(ExplorerListing, ArraysMatchTheCsvListingOfTheSameRun) {
    const OptionSet& c = GetParam();
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeHostileExplorerTree(root);
    const QString name = QString::fromUtf8(c.name);
    // The name doubles as the file name stem, so each set writes its own page and CSV.
    const Written w = WriteExplorerAndCsv(folder, root, QString::fromUtf8(c.name), c.setup);
    const QJsonObject page = ReadExplorerPage(w.page);
    ASSERT_TRUE(page[QStringLiteral("error")].isNull())
        << page[QStringLiteral("error")].toString().toStdString();
    // The style-sheet set carries a script that would set pwned; it must never run.
    EXPECT_FALSE(page[QStringLiteral("pwned")].toBool());
    // The user's style sheet is inlined as it stands, placeholders and all: it is not filled in.
    const QJsonArray left = page[QStringLiteral("left")].toArray();
    if (name.startsWith(QLatin1String("summary at the bottom")))
        EXPECT_EQ(left, QJsonArray({QStringLiteral("FILES")}));
    else
        EXPECT_TRUE(left.isEmpty()) << QJsonDocument(left).toJson().toStdString();
    // Only the "tree" set draws names indented in the CSV, so only there are leading spaces
    // stripped before comparing.
    for (const QString& problem :
         CompareWithCsvAndDisk(page, w.csv, root, c.groupLevel, c.plainTitles, name == QLatin1String("tree")))
        ADD_FAILURE() << problem.toStdString();

    const QJsonObject divs = page[QStringLiteral("divs")].toObject();
    const QJsonObject vars = page[QStringLiteral("vars")].toObject();
    if (name.startsWith(QLatin1String("summary at the top"))) {
        const QString header = divs[QStringLiteral("header")].toString();
        EXPECT_TRUE(header.contains(QStringLiteral("Files <%FILES%> <%TREE%> \\ </script>")))
            << header.toStdString();
        EXPECT_TRUE(header.contains(w.summary)) << header.toStdString();
        EXPECT_TRUE(page[QStringLiteral("title")].toString().startsWith(QLatin1String("Files <%FILES%>")));
        EXPECT_FALSE(divs.contains(QStringLiteral("footer")));
    } else if (name.startsWith(QLatin1String("summary at the bottom"))) {
        EXPECT_TRUE(divs[QStringLiteral("footer")].toString().contains(w.summary));
        EXPECT_FALSE(divs.contains(QStringLiteral("header")));
        EXPECT_TRUE(w.pageText.contains(QLatin1String("/* <%FILES%> <\\/style><script>globalThis.pwned=1")));
    } else {
        // Without a summary neither the header nor the footer div may appear.
        EXPECT_TRUE(divs.isEmpty());
    }
    if (name.startsWith(QLatin1String("day-month-year"))) {
        EXPECT_EQ(vars[QStringLiteral("yearPosition")].toInt(), 6);
        EXPECT_EQ(vars[QStringLiteral("monthPosition")].toInt(), 3);
        EXPECT_EQ(vars[QStringLiteral("dayPosition")].toInt(), 0);
    }
    // True only for the "links and subdirectory entries" set and false for every other.
    EXPECT_EQ(vars[QStringLiteral("shouldActivateKey")].toBool(), name.startsWith(QLatin1String("links")));
    // The page is cut once, at the template's own placeholder.
    EXPECT_EQ(w.pageText.count(QLatin1String("var files = {")), 1);

    if (name == QLatin1String("plain")) {
        // A level-2 folder with a subfolder: its item, its list and the list's end, two blanks in front.
        QString deeper, deepest;
        // Tree ids are looked up by title because the expected markup below has to name them.
        for (const QJsonValue& item : page[QStringLiteral("tree")].toArray()) {
            const QJsonObject i = item.toObject();
            if (i[QStringLiteral("title")].toString() == QLatin1String("deeper"))
                deeper = i[QStringLiteral("id")].toString();
            if (i[QStringLiteral("title")].toString() == QLatin1String("deepest"))
                deepest = i[QStringLiteral("id")].toString();
        }
        // The expected markup has no closing li tags. The nested list sits at the indent of its
        // parent item, and its item is one space deeper. On failure, 800 characters from the
        // treesource list are printed.
        EXPECT_TRUE(w.pageText.contains(
            QStringLiteral("  <li id=\"%1\">deeper\n  <ul>\n   <li id=\"%2\">deepest\n  </ul>\n")
                .arg(deeper, deepest)))
            << w.pageText.mid(w.pageText.indexOf(QLatin1String("<ul id=\"treesource\">")), 800).toStdString();
    }
}

// gtest parameter names may hold only letters, digits and underscores. Each other character
// becomes '_', so "group level 1" runs as "group_level_1". Set names must stay distinct after that
// mapping.
INSTANTIATE_TEST_SUITE_P(OptionSets, ExplorerListing, testing::ValuesIn(kOptionSets),
                         [](const testing::TestParamInfo<OptionSet>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
