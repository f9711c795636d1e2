#include "engine/rows/CellFormatting.h"
#include "tests/support/listing_fixture.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QString Golden(const char* name) {
    return QStringLiteral(AM_TEST_DATA "/writers/") + QString::fromLatin1(name);
}

} // namespace

TEST(ListingOfFixtureTree, CsvReadsBackAsTheRowsOfFind) {
    CTestFolder folder;
    const QString root = folder.File(QStringLiteral("fixture"));
    MakeFixtureTree(root);
    ListingFixture fixture(root);
    ListingOptions& o = fixture.engine->m_options;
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
    EXPECT_EQ(QString::fromUtf8(mismatches).trimmed(), QStringLiteral("8"));
}

TEST(ListingOfFixtureTree, TextListingsMatchReviewedFiles) {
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
        c.setup(fixture.engine->m_options);
        fixture.FillFromDisk();
        const QString path = folder.File(QString::fromLatin1(c.golden));
        fixture.Write(path);
        const QByteArray written = ReadAllBytes(path);
        if (qEnvironmentVariableIsSet("AM_UPDATE_GOLDEN"))
            WriteAllBytes(Golden(c.golden), written);
        EXPECT_EQ(written, ReadAllBytes(Golden(c.golden))) << c.golden;
    }
}
