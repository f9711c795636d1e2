/*
 * Renders an HTML listing of the tree made by MakeHostileTree in headless Chromium and checks the
 * DOM the page's scripts leave behind. The listing is written with a locked header, links and a
 * title holding markup characters. Chromium dumps the DOM and its console log. A Python HTML
 * parser then reduces the DOM to JSON: the set of classes, the body cell texts, the count of
 * column header cells and any inline event attributes. The test expects no console output, the
 * floated-header wrapper, one sort header per column and every walked entry in exactly one body
 * row.
 */
#include "tests/support/html_listing_helpers.h"
#include "tests/support/tool_helpers.h"
#include "tests/support/writer_helpers.h"

#include "model/Globals.h"
#include "platform/FileNameCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Loads a listing with locked header in headless Chromium and reads the page as the scripts left it.
TEST(HtmlChromium, ListingRendersWithItsScripts) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";

    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("top"));
    ASSERT_TRUE(QDir().mkpath(root));
    MakeHostileTree(root);
    const std::vector<TreeEntry> entries = WalkTree(root);
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);

    auto engine = MakeEngine({COL_PATH, COL_EXTENSION, COL_SIZE, COL_LAST_WRITE_DATE});
    ListingOptions& o = engine->m_settings.m_options;
    o.m_nEncoding = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_bColumnNamesInHeader = 1;
    o.m_bLockTableHeader = 1;
    o.m_bLinksToFiles = o.m_bLinksToDirs = o.m_bFilePrefixInLinks = 1;
    // A title with angle brackets goes through the whole render.
    o.m_strTitle = QStringLiteral("Listing of <top>");
    const QString page = folder.File(QStringLiteral("listing.html"));
    WriteHtmlListing(*engine, entries, root, page);

    const QString profile = folder.File(QStringLiteral("profile"));
    const ChromiumDump chromiumRun = DumpDomWithChromium(chromium, page, profile);
    ASSERT_TRUE(chromiumRun.started);
    ASSERT_TRUE(chromiumRun.finished) << "chromium did not finish";
    const QByteArray& dom = chromiumRun.dom;
    const QString& log = chromiumRun.log;
    ASSERT_EQ(chromiumRun.exitCode, 0) << log.toStdString();
    // Script errors reach the console log.
    EXPECT_FALSE(log.contains(QLatin1String("Uncaught"))) << log.toStdString();
    // Any console line at all fails the test, not only uncaught errors.
    EXPECT_FALSE(log.contains(QLatin1String(":CONSOLE"))) << log.toStdString();

    const QString domPath = folder.File(QStringLiteral("dom.html"));
    WriteAllBytes(domPath, dom);
    // The parser collects only td cells inside a tbody, tracking tbody nesting with a counter.
    // Character references are converted and no-break spaces become plain spaces before cell texts
    // are compared.
    const QByteArray out = RunPython(QStringLiteral(R"(
import sys, json
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.classes, self.body_rows, self.sort_heads, self.handlers = set(), [], 0, []
        self.in_tbody = 0
        self.cell = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for c in (a.get('class') or '').split():
            self.classes.add(c)
        if tag == 'tbody':
            self.in_tbody += 1
        if tag == 'tr' and self.in_tbody:
            self.body_rows.append([])
        if tag == 'td' and self.in_tbody:
            self.cell = ''
        if tag == 'th' and a.get('role') == 'columnheader':
            self.sort_heads += 1
        self.handlers += [tag + '@' + k for k, v in attrs if k.startswith('on')]
    def handle_endtag(self, tag):
        if tag == 'tbody':
            self.in_tbody -= 1
        if tag == 'td' and self.cell is not None:
            self.body_rows[-1].append(self.cell.replace('\xa0', ' '))
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
p = P()
p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'classes': sorted(p.classes), 'rows': p.body_rows, 'sort_heads': p.sort_heads,
                  'handlers': p.handlers}))
)"),
                                     {domPath});
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    const QJsonArray classes = result[QStringLiteral("classes")].toArray();
    // floatThead wraps the table and floats a copy of its head.
    EXPECT_TRUE(classes.contains(QStringLiteral("floatThead-container"))) << out.toStdString();
    EXPECT_TRUE(classes.contains(QStringLiteral("floatThead-table")));
    // Tablesort took the column names row.
    EXPECT_EQ(result[QStringLiteral("sort_heads")].toInt(), 4);
    // No element may carry an inline on… attribute; the parser lists each one as tag@attribute.
    EXPECT_TRUE(result[QStringLiteral("handlers")].toArray().isEmpty());

    const QJsonArray rows = result[QStringLiteral("rows")].toArray();
    // One body row per walked entry, so a missing or doubled row fails here before the per-name
    // check.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(entries.size()));
    for (const TreeEntry& e : entries) {
        // Names with bytes that do not decode are compared in the form ShowUndecodableBytes gives
        // them.
        const QString name = ShowUndecodableBytes(e.name);
        int found = 0;
        for (const QJsonValue& row : rows) {
            const QJsonArray cells = row.toArray();
            ASSERT_EQ(cells.size(), 4);
            // Cell 1 follows the separate path column and holds the name.
            if (cells[1].toString() == name)
                ++found;
        }
        // Exactly one match is required, so the same name appearing in a second row also fails.
        EXPECT_EQ(found, 1) << name.toStdString();
    }
}

} // namespace
