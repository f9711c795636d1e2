/*
 * Checks behaviour shared by the CSV, text and HTML writers built on CAmOutput. The name cell of a
 * subfolder row is surrounded only while that row is in use, and the header's program line takes
 * its words from the listing description.
 */
#include "model/Globals.h"
#include "tests/support/writer_input.h"
#include "writers/html/HtmlOutput.h"
#include "writers/text/CsvOutput.h"
#include "writers/text/TextOutput.h"

#include <gtest/gtest.h>

// A subfolder row is surrounded only while it is the row: the column titles that follow are not.
TEST(Output, SubfolderRowEndsWithTheRow) {
    auto engine = MakeInput({});
    // With surrounding on, a subfolder name is shown in angle brackets, as the first check
    // expects.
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

    // The subfolder row is used just before the column titles, so a surround left over from it
    // would show in the title cell.
    writer.UseRow(RowOfCells(*engine, CAmListingRow::SUBFOLDER));
    writer.UseColumnTitles();
    EXPECT_EQ(writer.BuildNameCell(), Globals().Column(COL_NAME).m_strName);
}

// The program line is written in the words the description gives, whatever language the program
// loaded.
TEST(Output, ProgramLineInTheDescriptionsWords) {
    auto input = MakeInput({COL_SIZE});
    input->m_options.m_bProgramInfoInHeader = 1;
    input->m_strListingTime = QStringLiteral("2024-05-06 07:08");
    // Each writer gets a description with replaced words, so a match can only come from the
    // description and not from the program's loaded texts.
    const auto header = [&](CAmOutput& writer) {
        CAmListingDescription listing = DescribeForTest(*input);
        listing.m_strGeneratedOn = QStringLiteral("Erstellt am");
        listing.m_strBy = QStringLiteral("von");
        writer.SetListing(listing);
        return writer.GetHeader();
    };
    CAmCsvOutput csv(input->m_options, 0);
    CAmTxtOutput text(input->m_options, 0);
    CAmHtmlOutput html(input->m_options, 0);
    for (CAmOutput* writer : std::initializer_list<CAmOutput*>{&csv, &text, &html}) {
        const QString written = header(*writer);
        EXPECT_TRUE(written.contains(QStringLiteral("Erstellt am 2024-05-06 07:08 von Ambrelon")))
            << written.toStdString();
        // IDS_GENERATED_ON is the loaded text for the same phrase, and it must not appear as well.
        EXPECT_FALSE(written.contains(Globals().Text(IDS_GENERATED_ON))) << written.toStdString();
    }
}
