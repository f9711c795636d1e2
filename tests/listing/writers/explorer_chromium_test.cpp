/*
 * Builds an Explorer-mode HTML listing of a fixture tree, runs it in Chromium with the kProbe
 * script added to the page, and checks what that script records against the folders on disk. The
 * probe expands and activates every tree node and notes each folder's table names and icon count.
 * It then activates the "sub" folder, sorts its date column, and writes everything as JSON into a
 * pre element with id "probe". A Python script reads that element from the dumped DOM, walks the
 * fixture with os.walk, and prints a JSON list of mismatches; the test expects that list to be
 * empty.
 */
#include "tests/support/explorer_page_helpers.h"
#include "tests/support/html_page_helpers.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Walks the page through the tree plug-in's own interface: every node expanded, then each activated
// in turn, recording what the table shows; then the date column of the "sub" folder sorted once.
const char* const kProbe = R"(<script type="text/javascript">
$(function () {
  function text(html) {
    return $('<div>').html(html).text().replace(/\u00a0/g, ' ');
  }
  var tree = $.ui.fancytree.getTree('#tree');
  var table = document.getElementById('filetable');
  var heads = table.tHead.rows[0].cells;
  var nameColumn = -1, dateColumn = -1;
  for (var i = 0; i < heads.length; i++) {
    if (heads[i].textContent === 'Name') nameColumn = i;
    if (heads[i].getAttribute('data-sort-method') === 'date') dateColumn = i;
  }
  function column(c) {
    var out = [];
    var rows = table.tBodies[0].rows;
    for (var r = 0; r < rows.length; r++) out.push(rows[r].cells[c].textContent);
    return out;
  }
  var out = {nodes: 0, shown: 0, folders: [], activeAtStart: tree.getActiveNode() ? tree.getActiveNode().key : null};
  tree.expandAll(true, {noAnimation: true});
  tree.visit(function (node) {
    out.nodes++;
    if (node.span && document.body.contains(node.span) && $(node.span).is(':visible')) out.shown++;
    node.setActive(true);
    var path = node.getParentList(false, true).map(function (n) { return text(n.title); }).join('/');
    out.folders.push({key: node.key, path: path, names: column(nameColumn),
                      icons: table.tBodies[0].querySelectorAll('img.icon').length});
  });
  tree.visit(function (node) {
    if (text(node.title) === 'sub') node.setActive(true);
  });
  table.tHead.rows[0].cells[dateColumn].click();
  out.sortedDates = column(dateColumn);
  var pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
});
</script>
)";

TEST(ExplorerChromium, TreeReachesEveryFolderAndTablesFill) {
    // findExecutable searches the PATH; an empty result skips the test rather than failing it.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";

    CTestFolder folder;
    // The Python check takes paths relative to the root's parent, so every folder key starts with
    // "fixture", for example "fixture/sub". The probe builds its paths from the tree titles from
    // the top node down, so the top tree item must be titled "fixture" for the two to meet.
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeHostileExplorerTree(root);
    // A day above 12 that sorts last as text and first as a date.
    RunTool(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2023-12-31 10:00:00 UTC"),
                                      root + QStringLiteral("/sub/it's.txt")});
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);

    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_nOutputType = OUTPUT_HTML;
    o.m_bExplorerMode = 1;
    o.m_columnOn[COL_PATH] = 1;
    o.m_bPathSeparateColumn = 1;
    o.m_columnOn[COL_EXTENSION] = 1;
    o.m_columnOn[COL_SIZE] = 1;
    o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
    o.m_bShowTimeInDates = 1;
    // The Python check parses the first ten characters of each non-blank date cell with this same
    // %d-%m-%Y pattern. It compares the time after them, turned on by the line above, as text.
    // Changing one format without the other breaks the order check.
    o.m_strDatePattern = QStringLiteral("%d-%m-%Y");
    o.m_bColumnNamesInHeader = 1;
    o.m_bSubdirectories = 1;
    o.m_bLinksToFiles = o.m_bLinksToDirs = o.m_bFilePrefixInLinks = o.m_bLinksInsideListing = 1;
    o.m_strTitle = QStringLiteral("Listing of <fixture>");
    o.m_bDisplaySummary = 1;
    // Position 1 is the one the "summary at the bottom" option set of the Explorer listing test
    // uses; 0 puts the summary at the top.
    o.m_nSummaryPosition = 1;
    // The fixture must be filled from disk before Write, or the page has nothing to list.
    fixture.FillFromDisk();
    const QString written = folder.File(QStringLiteral("listing.html"));
    // The page is written into the test folder, and that folder's path is also handed to the
    // Chromium run.
    fixture.Write(written);

    // A local copy with the probe before the end of the body.
    const ChromiumDump chromiumRun = DumpDomWithProbe(chromium, written, kProbe, folder.Path());
    ASSERT_TRUE(chromiumRun.started);
    // A run that never finished leaves no DOM worth checking, so this and the started check stop
    // the test at once.
    ASSERT_TRUE(chromiumRun.finished) << "chromium did not finish";
    const QByteArray& dom = chromiumRun.dom;
    const QString& log = chromiumRun.log;
    ASSERT_EQ(chromiumRun.exitCode, 0) << log.toStdString();
    // The probe itself never logs, so an uncaught error or console line here comes from the page's
    // own scripts running on this fixture.
    EXPECT_FALSE(log.contains(QLatin1String("Uncaught"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String(":CONSOLE"))) << log.toStdString();

    const QString domPath = folder.File(QStringLiteral("dom.html"));
    // The Python script reads the DOM by path as its first argument and the fixture root as its
    // second.
    WriteAllBytes(domPath, dom);
    // The probe's record against the folders on disk.
    const QByteArray out = RunPython(QStringLiteral(R"(
import sys, os, json, datetime
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.inside, self.text = False, ''
    def handle_starttag(self, tag, attrs):
        self.inside = self.inside or (tag == 'pre' and dict(attrs).get('id') == 'probe')
    def handle_endtag(self, tag):
        if tag == 'pre':
            self.inside = False
    def handle_data(self, data):
        if self.inside:
            self.text += data
p = P()
p.feed(open(sys.argv[1], encoding='utf-8').read())
probe = json.loads(p.text)
root = sys.argv[2]
# A byte that is not UTF-8 shows as its escape; the HTML parser reads a CR in the cells' markup as a
# line feed.
def text(name):
    shown = ''.join('\\x%02X' % (ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in name)
    return shown.replace('\r\n', '\n').replace('\r', '\n')
disk = {}
for dirpath, dirnames, filenames in os.walk(root):
    rel = os.path.relpath(dirpath, os.path.dirname(root))
    disk['/'.join(text(x) for x in rel.split(os.sep))] = sorted(text(n) for n in dirnames + filenames)
problems = []
if probe['nodes'] != len(disk) or probe['shown'] != len(disk):
    problems.append('nodes %d, shown %d, folders %d' % (probe['nodes'], probe['shown'], len(disk)))
seen = set()
for f in probe['folders']:
    seen.add(f['path'])
    if f['path'] not in disk:
        problems.append('no folder %r on disk' % f['path'])
    elif sorted(f['names']) != disk[f['path']]:
        problems.append('%s: table %r, disk %r' % (f['path'], sorted(f['names']), disk[f['path']]))
    if f['icons'] != len(f['names']):
        problems.append('%s: %d icons for %d rows' % (f['path'], f['icons'], len(f['names'])))
if seen != set(disk):
    problems.append('paths %r' % sorted(set(disk) ^ seen))
dates = [d for d in probe['sortedDates'] if d.strip()]
parsed = [(datetime.datetime.strptime(d.strip()[:10], '%d-%m-%Y'), d.strip()[10:]) for d in dates]
if parsed != sorted(parsed) or len(dates) < 5:
    problems.append('dates not in order: %r' % dates)
if probe['activeAtStart'] is None:
    problems.append('no folder active at the start')
print(json.dumps(problems))
)"),
                                     {domPath, root});
    // Each string is one problem found by the script. It may be a node count or a visible count
    // that differs from the folder count, or a folder path present on only one side. It may be a
    // table whose sorted names differ from the disk listing, or an icon count unequal to the row
    // count. It may be dates out of order or fewer than five of them, or no folder active when the
    // page loaded.
    const QJsonArray problems = QJsonDocument::fromJson(out).array();
    EXPECT_TRUE(problems.isEmpty()) << out.toStdString();
}

} // namespace
