#include "documents/pdf/PdfTokenizer.h"
#include "platform/MorFile.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

namespace {

// Reads one value from the start of bytes; ok tells whether the token was read.
struct ValueResult {
    bool ok = false;
    QString text;
    PdfDictionary map;
    uint8_t after = 0; // the current byte after the token
};

ValueResult ReadOne(const QByteArray& bytes) {
    CTestFolder folder;
    const QString path = folder.File(QStringLiteral("v.bin"));
    WriteAllBytes(path, bytes);
    CMorFile file;
    EXPECT_TRUE(file.Open(path));
    CAmPdfTokenizer tokens(file);
    ValueResult result;
    EXPECT_TRUE(tokens.Seek(0));
    EXPECT_TRUE(tokens.Next());
    result.ok = tokens.ReadValue(result.text, &result.map);
    result.after = tokens.Current();
    return result;
}

struct ValueCase {
    const char* input;
    bool ok;
    const char16_t* text;
};

TEST(PdfTokenizer, ValueTexts) {
    const ValueCase cases[] = {
        {"-12.5 ", true, u"-12.5"},
        {"12 0 R ", true, u"12 0 R"},
        {"12 7 /X", true, u"12 7"},
        {"/A#20B ", true, u"A B"}, // number-sign escapes give their byte
        {"/FlateDecod#65 ", true, u"FlateDecode"},
        {"/A#2 ", true, u"A#2"}, // not two hexadecimal digits: as written
        {"/A#zzB ", true, u"A#zzB"},
        {"/A#00B ", true, u"A#00B"},      // no NUL in a name
        {"(a\\nb) ", true, u"ab"},        // line feeds dropped outside UTF-16
        {"(\\101\\102C) ", true, u"ABC"}, // three-digit octal escapes
        {"(x\\11y) ", true, u"x\ty"},     // two digits
        {"(Z\\0) ", true, u"Z"},          // one digit: NUL ends the text
        {"(a(b)c) ", true, u"a(b)c"},     // balanced parentheses kept
        {"(a(b c) d) ", true, u"a(b c) d"},
        {"(split\\\nline) ", true, u"splitline"}, // escaped line break dropped
        {"(\\(\\)\\\\) ", true, u"()\\"},
        {"<48656c6C6f> ", true, u"Hello"},
        {"<48 65\n6C> ", true, u"Hel"}, // white space between digits is ignored
        {"<4869 2> ", true, u"Hi "},    // an odd last digit is followed by 0
        {"<486> ", true, u"H`"},
        {"<4> ", true, u"@"},
        {"<> ", true, u""},
        {"<48 6G> ", false, u""}, // no hex digit
        {"<4869 ", false, u""},   // the data end first
        {"<FEFF00E9> ", true, u"\u00e9"},
        {"(\xfe\xff\\000a\\000\\n) ", true, u"a\n"}, // UTF-16 keeps its line feed
        {"[1 0 R 2 0 R] x", true, u"1 0 R 2 0 R"},
        {"[ /a [(b) 3] <<>> ] x", true, u"a b 3"},
        {"[1 2 3] x", true, u"1 2 3"},
        {"true ", true, u"true"},
        {"false ", true, u"false"},
        {"null ", true, u""},
        {"nulx ", false, u""},
        {"@ ", false, u""},
        {"(caf\xc3\xa9) ", true, u"caf\u00e9"},                     // valid UTF-8
        {"(caf\xe9 \x93q\x94) ", true, u"caf\u00e9 \u201cq\u201d"}, // else Windows-1252
    };
    for (const ValueCase& c : cases) {
        const ValueResult r = ReadOne(QByteArray(c.input));
        EXPECT_EQ(r.ok, c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(r.text, QString::fromUtf16(c.text)) << c.input;
        }
    }
}

TEST(PdfTokenizer, DictionariesFillTheMapAndSkipComments) {
    ValueResult r = ReadOne("<< /Type /Catalog % comment with << and (\n /Pages 2 0 R\n"
                            "/Nested << /Inner 1 >> /Last (x) >>Z");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.map["Type"], QStringLiteral("Catalog"));
    EXPECT_EQ(r.map["Pages"], QStringLiteral("2 0 R"));
    EXPECT_EQ(r.map["Nested"], QString());
    EXPECT_EQ(r.map.count("Inner"), 0u); // nested entries are dropped
    EXPECT_EQ(r.map["Last"], QStringLiteral("x"));
    EXPECT_EQ(r.after, 'Z');
}

TEST(PdfTokenizer, NestingBeyondTheDepthLimitFailsWithoutOverflow) {
    // A million levels would overflow the stack of an unbounded recursive reader.
    for (const QByteArray& open : {QByteArray("["), QByteArray("<</a ")}) {
        const ValueResult deep = ReadOne(open.repeated(1000000) + " ");
        EXPECT_FALSE(deep.ok) << open.constData();
    }
    const ValueResult allowed =
        ReadOne(QByteArray("[").repeated(60) + "7" + QByteArray("]").repeated(60) + " x");
    EXPECT_TRUE(allowed.ok);
    EXPECT_EQ(allowed.text, QStringLiteral("7"));
}

TEST(PdfTokenizer, TokenLimits) {
    // At most 4,095 kept bytes in a string; a longer one fails. An open string stops after 16,384 bytes.
    EXPECT_TRUE(ReadOne("(" + QByteArray(4095, 'a') + ") ").ok);
    EXPECT_FALSE(ReadOne("(" + QByteArray(4096, 'a') + ") ").ok);
    EXPECT_FALSE(ReadOne("/" + QByteArray(4096, 'n') + " ").ok);
    EXPECT_FALSE(ReadOne(QByteArray(4095, '1') + " ").ok);
    const ValueResult unclosed = ReadOne("(" + QByteArray(20000, '\n'));
    EXPECT_TRUE(unclosed.ok);
    EXPECT_EQ(unclosed.text, QString());
    EXPECT_FALSE(ReadOne("(abc").ok); // the data ends inside the string
}

} // namespace
