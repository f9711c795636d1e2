/*
 * Checks listings of a real folder tree against outside references. A CSV listing read back by
 * Python's csv module must hold the same rows GNU find prints, text listings must match reviewed
 * golden files byte for byte, and the drawn folder tree must have the shape tree draws. Each test
 * builds its folders in a CTestFolder and points a ListingFixture at them. It sets the options on
 * the fixture's engine before FillFromDisk and Write, so every listing reflects them.
 */
#include "engine/rows/CellFormatting.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

namespace {

// Builds the path of a reviewed listing under the test data's writers folder. AM_TEST_DATA must be
// a string literal, since it is pasted in front of "/writers/".
QString Golden(const char* name) {
    return QStringLiteral(AM_TEST_DATA "/writers/") + QString::fromLatin1(name);
}

} // namespace

TEST(ListingOfFixtureTree, CsvReadsBackAsTheRowsOfFind) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeFixtureTree(root);
    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    // The columns must yield exactly the four fields find prints below, in the same order, or the
    // sorted tuples differ.
    UseFindCsvColumns(o);
    fixture.FillFromDisk();
    const QString csv = folder.File(QStringLiteral("listing.csv"));
    fixture.Write(csv);

    // Python's csv module reads the listing; GNU find prints the same fields, NUL-separated.
    const QByteArray mismatches = RunPython(
        QStringLiteral(
            "import csv,subprocess,sys,os\n"
            "rows=sorted(tuple(r) for r in csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
            "out=subprocess.run(['find',sys.argv[2],'-type','f','-printf','%h\\\\0%f\\\\0%s\\\\0"
            "%TY-%Tm-%Td %TH:%TM\\\\0'],capture_output=True,env=dict(os.environ,TZ='UTC'),check=True)"
            ".stdout.decode('utf-8').split('\\0')[:-1]\n"
            "found=sorted(tuple(out[i:i+4]) for i in range(0,len(out),4))\n"
            "if rows!=found: print(repr(rows)); print(repr(found))\n"
            "print(len(rows))\n"),
        {csv, root});
    // The script prints both lists only when they differ and always ends with the row count. The
    // trimmed output is therefore exactly "8" only when the rows match and the tree holds eight
    // files. find runs with TZ=UTC, so the listing's times must be UTC. utf-8-sig drops a leading
    // byte-order mark. split leaves an empty piece after the last NUL, which [:-1] removes before
    // grouping in fours.
    EXPECT_EQ(QString::fromUtf8(mismatches).trimmed(), QStringLiteral("8"));
}

TEST(ListingOfFixtureTree, TextListingsMatchReviewedFiles) {
    // Each case applies its setup to a fresh fixture before filling it, so no option carries over
    // to the next case.
    struct Case {
        const char* golden;
        std::function<void(ListingOptions&)> setup;
    } cases[] = {
        {"tree_auto_widths.txt", UseReviewedTreeOptions},
        {"tree_flat_wrapped_utf16.txt",
         [](ListingOptions& o) {
             o.m_nEncoding = 2;
             o.m_bWrapColumns = 1;
             o.m_bColumnNamesInHeader = 1;
             o.m_bProgramInfoInHeader = 1;
             o.m_strTitle = QStringLiteral("Listing of %dirs folders and %files files (%size)");
             o.m_bDisplaySummary = 1;
             o.m_columnOn[COL_EXTENSION] = 1;
             o.m_columnOn[COL_SIZE] = 1;
             o.m_columnOn[COL_LAST_WRITE_DATE] = 1;
             o.m_bShowTimeInDates = 1;
             o.m_columnWidth[COL_NAME] = 14;
             o.m_columnWidth[COL_SIZE] = 8;
             o.m_nPathDisplay = 2;
         }},
        {"tree_all_files_numbered.txt",
         [](ListingOptions& o) {
             // One running list of files without folder rows, with number, path and extension in
             // their own columns. Sizes are in kilo units to two decimals, with '.' grouping and
             // ',' as the decimal mark.
             o.m_bFilesAllTogether = 1;
             o.m_bDirectoryRows = 0;
             o.m_columnOn[COL_NUMBER] = 1;
             o.m_columnOn[COL_PATH] = 1;
             o.m_columnOn[COL_EXTENSION] = 1;
             o.m_columnOn[COL_SIZE] = 1;
             o.m_bLeadingZeros = 1;
             o.m_bNumberSeparateColumn = 1;
             o.m_bExtensionSeparateColumn = 1;
             o.m_bPathSeparateColumn = 1;
             o.m_bEndPathWithSeparator = 1;
             o.m_columnWidth[COL_NUMBER] = 4;
             o.m_columnWidth[COL_PATH] = 20;
             o.m_columnWidth[COL_NAME] = 16;
             o.m_columnWidth[COL_EXTENSION] = 4;
             o.m_columnWidth[COL_SIZE] = 8;
             o.m_nPathDisplay = 2;
             o.m_nSizeDisplay = SizeKilo;
             o.m_nSizePrecision = 2;
             o.m_chThousandSep = QLatin1Char('.');
             o.m_chDecimalSep = QLatin1Char(',');
         }},
    };
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeFixtureTree(root);
    for (const Case& c : cases) {
        ListingFixture fixture(root);
        c.setup(fixture.engine->m_settings.m_options);
        fixture.FillFromDisk();
        const QString path = folder.File(QString::fromLatin1(c.golden));
        fixture.Write(path);
        const QByteArray written = ReadAllBytes(path);
        // With AM_UPDATE_GOLDEN set, the golden file is first overwritten by this run's output, so
        // the comparison then only shows that the file was written.
        if (qEnvironmentVariableIsSet("AM_UPDATE_GOLDEN"))
            WriteAllBytes(Golden(c.golden), written);
        EXPECT_EQ(written, ReadAllBytes(Golden(c.golden))) << c.golden;
    }
}

// The text listing's tree has the shape tree(1) draws for the same folders (files before subfolders,
// names in byte order), with its four-column branches narrowed to two: on a tree whose folders have
// from none to three subfolders, and a branch forty levels deep with files on the way.
TEST(ListingOfFixtureTree, TextTreeHasTheShapeTreeDraws) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("shape"));
    // A folder at depth d with index i gets (d+i)%3 files. Below depth 4 it also gets (5i+d)%4
    // subfolders, plus one more below depth 2. For the root (d=0, i=1) that is one file and
    // (5+0)%4+1 = 2 subfolders. Its child sb (d=1, i=5) gets no files and (25+1)%4+1 = 3
    // subfolders.
    std::function<void(const QString&, int, int)> make = [&](const QString& path, int depth, int index) {
        const int files = (depth + index) % 3;
        for (int f = 0; f < files; ++f)
            WriteAllBytes(path + QStringLiteral("/f%1").arg(QChar(u'a' + f)), "x");
        const int subfolders = depth < 4 ? (index * 5 + depth) % 4 + (depth < 2 ? 1 : 0) : 0;
        for (int s = 0; s < subfolders; ++s) {
            const QString sub = path + QStringLiteral("/s%1").arg(QChar(u'a' + s));
            ASSERT_TRUE(QDir().mkpath(sub));
            make(sub, depth + 1, index * 4 + s);
        }
    };
    ASSERT_TRUE(QDir().mkpath(root));
    make(root, 0, 1);
    // sz sorts after sa to sd in byte order, so the chain comes last under the root. It runs forty
    // levels deep, with a file fz on every third level (0, 3, …, 39), fourteen in all.
    QString deep = root + QStringLiteral("/sz");
    for (int level = 0; level < 40; ++level, deep += QStringLiteral("/d")) {
        ASSERT_TRUE(QDir().mkpath(deep));
        if (level % 3 == 0)
            WriteAllBytes(deep + QStringLiteral("/fz"), "x");
    }

    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_settings.m_options;
    o.m_bDrawDirsTree = 1;
    o.m_bAutoColumnWidths = 1;
    o.m_nPathDisplay = 4; // the folder's own name
    o.m_bFileCountInDirRow = 0;
    o.m_bEndDirsWithSeparator = 0;
    fixture.FillFromDisk();
    QStringList listed =
        fixture.Write(folder.File(QStringLiteral("shape.txt"))).split(u'\n', Qt::SkipEmptyParts);
    // Auto widths pad each name to its column, but tree does not, so the padding is cut off.
    for (QString& line : listed) {
        while (line.endsWith(u' '))
            line.chop(1);
    }

    // The C.UTF-8 locale gives byte-order names and UTF-8 line characters. --noreport drops the
    // closing count line.
    QStringList drawn = QString::fromUtf8(RunTool(QStringLiteral("tree"),
                                                  {QStringLiteral("--filesfirst"), QStringLiteral("-n"),
                                                   QStringLiteral("--noreport"), root},
                                                  QByteArray(), {QStringLiteral("LC_ALL=C.UTF-8")}))
                            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(drawn.isEmpty());
    // tree prints the root as the path it was given, while the listing shows only the folder's
    // name.
    drawn[0] = QStringLiteral("shape");
    for (QString& line : drawn) {
        line.replace(QChar(0xA0), u' ');
        line.replace(QStringLiteral("\u251C\u2500\u2500 "), QStringLiteral("\u251C\u2500"));
        line.replace(QStringLiteral("\u2514\u2500\u2500 "), QStringLiteral("\u2514\u2500"));
        // Vertical-line indents are narrowed before blank ones. Otherwise the four-space rule
        // would cut into the three spaces that follow a vertical line.
        line.replace(QStringLiteral("\u2502   "), QStringLiteral("\u2502 "));
        line.replace(QStringLiteral("    "), QStringLiteral("  "));
    }
    // Over a hundred lines shows that the generated shape, not a near-empty run, is compared.
    EXPECT_GT(drawn.size(), 100);
    EXPECT_EQ(listed.join(u'\n').toStdString(), drawn.join(u'\n').toStdString());
}
