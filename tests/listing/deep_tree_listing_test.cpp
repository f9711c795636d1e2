// Listings of a chain of folders thousands of levels deep: the work of every output grows with the
// number of rows, not with the square of the depth.
#include "engine/db/ListingDb.h"
#include "model/Globals.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/sql_work_counter.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// The root /c, then depth folders /c/d, /c/d/d, ..., each holding one file f.
std::vector<FolderSpec> Chain(int depth, std::vector<std::string>& paths) {
    paths.assign(1, std::string());
    for (int level = 1; level <= depth; ++level)
        paths.push_back(paths.back() + "/d");
    std::vector<FolderSpec> specs;
    for (const std::string& path : paths)
        specs.push_back({path.c_str(), {{"f", 1}}});
    return specs;
}

// The text tree of the chain, lines without their trailing blanks: each folder under its parent, its
// file before its subfolder.
QString ExpectedTextTree(int depth) {
    QString text = QStringLiteral("c\n");
    for (int level = 0; level <= depth; ++level) {
        if (level > 0)
            text += QStringLiteral("  ").repeated(level - 1) + QStringLiteral("\u2514\u2500d\n");
        text += QStringLiteral("  ").repeated(level) +
                (level < depth ? QStringLiteral("\u251C\u2500f\n") : QStringLiteral("\u2514\u2500f\n"));
    }
    return text;
}

QString WithoutTrailingBlanks(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        while (line.endsWith(u' '))
            line.chop(1);
    }
    return lines.join(u'\n');
}

struct OutputCase {
    const char* name;
    int type;
    int explorer;
    int tree;
};

} // namespace

// Each output of a chain eight times as deep costs about eight times the database work, and the text
// tree comes out right however deep it is.
TEST(DeepTreeListing, EveryOutputDoesWorkInProportionToTheRows) {
    const OutputCase cases[] = {
        {"text tree", OUTPUT_TEXT, 0, 1}, {"text", OUTPUT_TEXT, 0, 0},     {"csv", OUTPUT_CSV, 0, 0},
        {"html tree", OUTPUT_HTML, 0, 1}, {"explorer", OUTPUT_HTML, 1, 0}, {"xlsx tree", OUTPUT_XLSX, 0, 1},
    };
    CTestFolder folder;
    Globals().m_strProgramFolder = QStringLiteral(AM_BIN_DIR); // the Explorer-mode template
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t steps[2] = {};
        const int depths[2] = {125, 1000};
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> paths;
            ListingFixture fixture(QStringLiteral("/c"));
            ListingOptions& o = fixture.engine->m_settings.m_options;
            o.m_nOutputType = c.type;
            o.m_bExplorerMode = c.explorer;
            o.m_bDrawDirsTree = c.tree;
            o.m_bAutoColumnWidths = 1;
            o.m_nPathDisplay = 4; // the folder's own name
            o.m_bFileCountInDirRow = 0;
            o.m_bEndDirsWithSeparator = 0;
            fixture.Fill(Chain(depths[i], paths));
            SqlWorkCounter counter(fixture.engine->m_services.m_pDb->Connection());
            const QString text = fixture.Write(folder.File(QStringLiteral("chain%1").arg(i)));
            steps[i] = counter.Steps();
            if (c.type == OUTPUT_TEXT && c.tree) {
                EXPECT_EQ(WithoutTrailingBlanks(text), ExpectedTextTree(depths[i]));
            }
        }
        ASSERT_GT(steps[0], 0);
        EXPECT_LT(steps[1], 12 * steps[0]) << "125 deep: " << steps[0] << " steps, 1000 deep: " << steps[1];
    }
}
