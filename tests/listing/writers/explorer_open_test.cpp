/*
 * Checks that an HTML listing in Explorer mode opens with the tree's first folder active and that
 * folder's files in the table. The test writes a small tree, lists it and loads the page in
 * headless Chromium together with a probe script. Once the page is ready, the probe records the
 * page state as JSON in a pre element. The test then cuts that JSON out of the dumped DOM. It runs
 * once with links inside the listing off and once with them on.
 */
#include "tests/support/html_page_helpers.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Records, once the page has set itself up, which folder the tree shows as active and what the file
// table holds.
const char* const kOpenProbe = R"(<script type="text/javascript">
$(function () {
  var tree = $.ui.fancytree.getTree('#tree');
  var active = tree.getActiveNode();
  var rows = document.getElementById('filetable').tBodies[0].rows;
  var names = [];
  for (var r = 0; r < rows.length; r++) names.push(rows[r].textContent);
  var pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify({active: active ? active.title : null,
                                    first: tree.getFirstChild() ? tree.getFirstChild().title : null,
                                    rows: names});
  document.body.appendChild(pre);
});
</script>
)";

// An Explorer-mode page opens on the listing's first folder, its files in the table, whether or not
// links inside the listing are on.
TEST(ExplorerOpen, OpensOnTheFirstFolder) {
    // Without a Chromium binary on the path the page cannot be rendered, so the test is skipped
    // rather than failed.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
    for (const int linksInside : {0, 1}) {
        SCOPED_TRACE(linksInside);
        CTestFolder folder;
        const QString root = folder.File(QStringLiteral("top"));
        // A file at the top and a subfolder with a file of its own give the first folder both a
        // file and a child.
        QDir().mkpath(root + QStringLiteral("/inner"));
        WriteAllBytes(root + QStringLiteral("/alpha.txt"), "a");
        WriteAllBytes(root + QStringLiteral("/inner/beta.txt"), "b");

        ListingFixture fixture(root);
        ListingOptions& o = fixture.engine->m_settings.m_options;
        o.m_nOutputType = OUTPUT_HTML;
        o.m_bExplorerMode = 1;
        o.m_bSubdirectories = 1;
        o.m_bColumnNamesInHeader = 1;
        o.m_bLinksInsideListing = linksInside;
        fixture.FillFromDisk();
        const QString written = folder.File(QStringLiteral("listing.html"));
        fixture.Write(written);

        const ChromiumDump run = DumpDomWithProbe(chromium, written, kOpenProbe, folder.Path());
        ASSERT_TRUE(run.started && run.finished) << "chromium did not finish";
        ASSERT_EQ(run.exitCode, 0) << run.log.toStdString();
        const QByteArray& dom = run.dom;
        const qsizetype start = dom.indexOf("<pre id=\"probe\">");
        ASSERT_GE(start, 0) << run.log.toStdString();
        const qsizetype stop = dom.indexOf("</pre>", start);
        // 16 is the length of the opening tag searched for above, so the slice holds only the
        // element's text up to its closing tag.
        QByteArray json = dom.mid(start + 16, stop - start - 16);
        // The dumped DOM escapes the text. &amp; is undone last so that an escaped entity such as
        // &amp;quot; does not turn into a quote.
        json.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
        const QJsonObject probe = QJsonDocument::fromJson(json).object();
        ASSERT_FALSE(probe.isEmpty()) << json.toStdString();
        EXPECT_FALSE(probe.value(QStringLiteral("first")).isNull());
        // The active folder must be the tree's first child, compared by title.
        EXPECT_EQ(probe.value(QStringLiteral("active")), probe.value(QStringLiteral("first")));
        // The rows are serialized compactly so that a quote followed by alpha matches only a row
        // whose text starts with alpha, such as the row for alpha.txt.
        const QString rows =
            QJsonDocument(QJsonObject{{QStringLiteral("r"), probe.value(QStringLiteral("rows"))}})
                .toJson(QJsonDocument::Compact);
        EXPECT_TRUE(rows.contains(QStringLiteral("\"alpha"))) << rows.toStdString();
    }
}

} // namespace
