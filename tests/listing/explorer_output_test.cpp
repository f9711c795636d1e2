/*
 * Tests the Explorer-mode HTML writer and the volume label. The factory makes an Explorer writer
 * when the build's template is in place. It turns down an unusable template with "Invalid
 * template!" before any output file exists. A template spoiled after the writer was made fails the
 * listing with the same reason. Both tests depend on the shared Globals().m_strProgramFolder,
 * which decides which ExplorerMode/Template.html is read, and reset it to the build folder
 * afterwards.
 */
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include "engine/db/DirInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/RowBuilder.h"
#include "listing/OutputFactory.h"
#include "model/Globals.h"
#include "writers/html/ExplorerHtmlOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Explorer mode makes its own writer; a template it cannot use fails the run with the reason, before
// any file is made.
TEST(ExplorerOutput, FactoryChecksTheTemplate) {
    CTestFolder folder;
    ListingFixture fixture(folder.File(QStringLiteral("r")));
    fixture.Fill({{"", {{"r.txt", 1}}}});
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_nOutputType = OUTPUT_HTML;
    o.m_bExplorerMode = 1;

    // The factory reads its template from under the program folder, so this must be set before
    // MakeOutput.
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
    std::unique_ptr<CAmOutput> writer = MakeOutput(*fixture.engine);
    EXPECT_NE(dynamic_cast<CExplorerHtmlOutput*>(writer.get()), nullptr);
    EXPECT_EQ(writer->DefaultExtension(), QStringLiteral(".html"));

    const QString program = folder.File(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/ExplorerMode")));
    // A template holding only these two markers is turned down, as the checks below expect.
    WriteAllBytes(program + QStringLiteral("/ExplorerMode/Template.html"), "<%HEAD%><%FILES%>\n");
    Globals().m_strProgramFolder = program;
    QString error;
    EXPECT_EQ(MakeOutput(*fixture.engine, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("Invalid template!"));

    InitColumnCells(fixture.engine->m_row);
    const QString path = folder.File(QStringLiteral("listing.html"));
    // CreateOutput fails on the template check first, so the path is never created.
    EXPECT_FALSE(CreateOutput(*fixture.engine, path, false));
    EXPECT_EQ(fixture.engine->m_output.m_outputProblems, QStringList({QStringLiteral("Invalid template!")}));
    EXPECT_FALSE(QFileInfo::exists(path));

    // A template that goes bad after the writer was made ends the listing with the reason.
    const QString templatePath = program + QStringLiteral("/ExplorerMode/Template.html");
    // The bad template is kept aside, and the build's good one goes in its place so that
    // CreateOutput succeeds.
    const QByteArray bad = ReadAllBytes(templatePath);
    WriteAllBytes(templatePath, ReadAllBytes(QStringLiteral(AM_BIN_DIR "/ExplorerMode/Template.html")));
    fixture.engine->m_output.m_outputProblems.clear();
    ASSERT_TRUE(CreateOutput(*fixture.engine, path, false));
    WriteAllBytes(templatePath, bad);
    // The template goes bad only after the writer exists, so the failure shows up while the rows
    // are generated. CloseOutput still runs before the problems are read.
    EXPECT_FALSE(GenerateListing(fixture.engine->OutputPass()));
    CloseOutput(*fixture.engine);
    ASSERT_EQ(fixture.engine->m_output.m_outputProblems.size(), 1);
    EXPECT_TRUE(fixture.engine->m_output.m_outputProblems[0].contains(QLatin1String("Invalid template!")));
    // Later tests expect the build's template again.
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
}

// The volume label goes on the folder that is the root of its mount: its tree item, and its folder row
// in the other listings.
TEST(ExplorerOutput, VolumeLabelOnTheMountRoot) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("mnt"));
    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_nOutputType = OUTPUT_HTML;
    o.m_bExplorerMode = 1;
    o.m_bVolumeLabelForDrives = 1;
    fixture.Fill({{"", {{"r.txt", 1}}}, {"/inner", {{"i.txt", 1}}}});
    for (const QString& path : {root, root + QStringLiteral("/inner")}) {
        // Both records get the same mount root, so only the folder whose path equals it, and not
        // inner, is that mount's root.
        CDirInfo record = CDirInfo::LoadByPath(path, fixture.engine->m_services.m_pDb.get());
        record.m_volume.m_strRootPath = root;
        record.m_volume.m_strLabel = QStringLiteral("DATA <1>");
        ASSERT_TRUE(record.Store());
    }
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR);
    const QString page = fixture.Write(folder.File(QStringLiteral("listing.html")));
    const QString tree = page.mid(page.indexOf(QLatin1String("<ul id=\"treesource\">")), 200);
    // The label is HTML-escaped in the tree item: "<1>" becomes "&lt;1&gt;".
    EXPECT_TRUE(tree.contains(QLatin1String(">mnt (DATA &lt;1&gt;)\n"))) << tree.toStdString();
    EXPECT_TRUE(tree.contains(QLatin1String(">inner\n"))) << tree.toStdString();

    // The same stored records are listed again as CSV, this time outside Explorer mode.
    o.m_nOutputType = OUTPUT_CSV;
    o.m_bExplorerMode = 0;
    const QString text = fixture.Write(folder.File(QStringLiteral("listing.csv")));
    // CSV gives the label a column of its own.
    EXPECT_TRUE(text.contains(QLatin1String("/mnt,DATA <1>\n"))) << text.toStdString();
    // A folder that is not a mount root gets an empty label column.
    EXPECT_TRUE(text.contains(QLatin1String("/mnt/inner,\n"))) << text.toStdString();
}

} // namespace
