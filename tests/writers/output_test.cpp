#include "model/Globals.h"
#include "tests/support/writer_input.h"
#include "writers/text/CsvOutput.h"

#include <gtest/gtest.h>

// A subfolder row is surrounded only while it is the row: the column titles that follow are not.
TEST(Output, SubfolderRowEndsWithTheRow) {
    auto engine = MakeInput({});
    engine->m_options.m_bSurroundSubdirs = 1;
    engine->m_options.m_bNumberSeparateColumn = 1;
    CAmCsvOutput writer(engine->m_options, 0);
    Describe(writer, *engine);
    NewRow(*engine);
    SetText(*engine, COL_NAME, QStringLiteral("sub"));
    writer.UseRow(RowOfCells(*engine, CAmListingRow::SUBFOLDER));
    EXPECT_EQ(writer.BuildNameCell(), QStringLiteral("<sub>"));
    writer.UseRow(RowOfCells(*engine, CAmListingRow::FILE));
    EXPECT_EQ(writer.BuildNameCell(), QStringLiteral("sub"));

    writer.UseRow(RowOfCells(*engine, CAmListingRow::SUBFOLDER));
    writer.UseColumnTitles();
    EXPECT_EQ(writer.BuildNameCell(), Globals().Column(COL_NAME).m_strName);
}
