/*
 * Tests loading the FourCC and TwoCC name tables and looking codes up in them. Each test writes
 * FourCC.txt and TwoCC.txt into a test folder, points the program folder there, loads both tables
 * into the globals and calls GetFourCCName or GetTwoCCName. SetUp saves then clears the global
 * tables and folder, and TearDown puts them back, so later tests see the tables as before. A last
 * test loads the shipped resource tables into a CAmGlobals of its own and checks their keys and
 * the entries the readers need.
 */
#include "media/CodecNames.h"
#include "model/Globals.h"
#include "tests/support/tool_helpers.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// Packs four characters with the first in the low byte, so Code("XVID") is 'X' | 'V' << 8 | 'I' <<
// 16 | 'D' << 24; going through uint8_t keeps bytes above 0x7F from sign-extending into the upper
// bits.
uint32_t Code(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24);
}

// Loads tables written by the test into the globals, and puts the previous ones back afterwards.
class CodecNames : public ::testing::Test {
protected:
    // The tables are cleared before the folder is switched, so no test sees entries left from an
    // earlier load.
    void SetUp() override {
        m_savedFolder = Globals().m_strProgramFolder;
        m_savedFour = Globals().m_fourCCNames;
        m_savedTwo = Globals().m_twoCCNames;
        Globals().m_fourCCNames.clear();
        Globals().m_twoCCNames.clear();
        Globals().m_strProgramFolder = m_folder.Path();
    }
    void TearDown() override {
        Globals().m_strProgramFolder = m_savedFolder;
        Globals().m_fourCCNames = m_savedFour;
        Globals().m_twoCCNames = m_savedTwo;
    }
    // Both files are written before either load; an empty byte string gives an empty file.
    void Load(const QByteArray& fourCC, const QByteArray& twoCC) {
        WriteAllBytes(m_folder.File("FourCC.txt"), fourCC);
        WriteAllBytes(m_folder.File("TwoCC.txt"), twoCC);
        Globals().LoadFourCCNames();
        Globals().LoadTwoCCNames();
    }

    CTestFolder m_folder;
    QString m_savedFolder;
    QHash<uint32_t, QString> m_savedFour;
    QHash<uint16_t, QString> m_savedTwo;
};

TEST_F(CodecNames, FourCCLines) {
    // The lines cover the parser's edges: a UTF-8 byte-order mark, CRLF endings, a two-letter
    // code, a leading '#', a line with no tab, an empty code, an empty name, a name holding a
    // second tab, a repeated key, a control byte as code and a code of four spaces.
    Load("\xEF\xBB\xBF"
         "XVID\tMPEG-4 Visual\r\n"
         "avc1\tlower case\r\n"
         "DV\tTwo letters\n"
         "#ABC\tcomment\n"
         "NOTAB\n"
         "\tno code\n"
         "EMPT\t\n"
         "TABS\tname\twith tab\n"
         "XVID\tlater wins\n"
         "\x01\tnot used: replaced\n"
         "    \tBlank code\n",
         "");
    // A found entry reads as its name followed by the code in parentheses, a code with no entry
    // gives the upper-cased code text alone, and codes 1, 2 and 4 give fixed names while 3 gives
    // an empty string; the fixed name of 1 replaces the line written for byte 0x01.
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {Code("XVID"), "later wins (XVID)"},
        {Code("xvid"), "later wins (XVID)"},
        // An entry written in lower case is never found: lookups are upper case.
        {Code("avc1"), "AVC1"},
        {Code("DV  "), "Two letters (DV)"},
        {Code("#ABC"), "#ABC"},
        {Code("EMPT"), "EMPT"},
        {Code("TABS"), "name\twith tab (TABS)"},
        {1, "Microsoft RLE-8 Video"},
        {2, "Microsoft RLE-4 Video"},
        {4, "Microsoft Motion JPEG Video"},
        {3, ""},
        {Code("    "), "Blank code ()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetFourCCName(c.code), QString::fromUtf8(c.text));
    }
}

TEST_F(CodecNames, TwoCCLines) {
    // Codes are read as hex with or without 0x and with leading spaces; 10055 lands on 0x55 and
    // replaces "first", "zz" lands on 0, and 0x1234 has no entry.
    Load("", "0x55\tfirst\n"
             "10055\tthird wins\n"
             "  ff\tAAC\r\n"
             "zz\tno number\n"
             "F1AC\tFLAC\n");
    EXPECT_EQ(GetTwoCCName(0x55), QStringLiteral("third wins"));
    EXPECT_EQ(GetTwoCCName(0xFF), QStringLiteral("AAC"));
    EXPECT_EQ(GetTwoCCName(0), QStringLiteral("no number"));
    EXPECT_EQ(GetTwoCCName(0xF1AC), QStringLiteral("FLAC"));
    EXPECT_EQ(GetTwoCCName(0x1234), QString());
}

// With no table files the tables stay empty: a FourCC lookup still gives the upper-cased code,
// while code 1 gives an empty string here, unlike after a table has loaded.
TEST_F(CodecNames, MissingTablesGiveCodesOnly) {
    Globals().LoadFourCCNames();
    Globals().LoadTwoCCNames();
    EXPECT_TRUE(Globals().m_fourCCNames.isEmpty());
    EXPECT_EQ(GetFourCCName(Code("h264")), QStringLiteral("H264"));
    EXPECT_EQ(GetFourCCName(1), QString());
    EXPECT_EQ(GetTwoCCName(1), QString());
}

// The shipped tables: keys in upper case, and the entries the readers rely on.
TEST(ShippedCodecTables, EntriesTheReadersNeed) {
    CAmGlobals globals;
    globals.m_strProgramFolder = QStringLiteral(AM_SOURCE_DIR "/resources");
    globals.LoadFourCCNames();
    globals.LoadTwoCCNames();
    // Every byte of every key is checked, because lookups upper-case the code and a key holding a
    // lower-case letter could never be found.
    for (auto it = globals.m_fourCCNames.cbegin(); it != globals.m_fourCCNames.cend(); ++it) {
        for (int i = 0; i < 4; ++i) {
            const uint32_t byte = (it.key() >> (8 * i)) & 0xFF;
            EXPECT_FALSE(byte >= 'a' && byte <= 'z') << it.value().toStdString();
        }
    }
    // The cast lets each literal be passed as the five-char array Code takes; each listed string
    // has four characters plus its NUL.
    for (const char* code : {"MP4A", "EC-3", "ALAC", "OPUS", "SOWT", "TWOS", "AVC1", "XVID", "WMV3"})
        EXPECT_TRUE(globals.m_fourCCNames.contains(Code(reinterpret_cast<const char(&)[5]>(*code)))) << code;
    // AC-3 must be absent from the FourCC table, while the TwoCC table must map 0xF1AC to FLAC and
    // hold the four tags below.
    EXPECT_FALSE(globals.m_fourCCNames.contains(Code("AC-3")));
    EXPECT_EQ(globals.m_twoCCNames.value(0xF1AC), QStringLiteral("FLAC"));
    for (uint16_t tag : {0x0001, 0x0055, 0x0161, 0xFFFE})
        EXPECT_TRUE(globals.m_twoCCNames.contains(tag)) << tag;
}

} // namespace
