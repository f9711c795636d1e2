/*
 * Tests the XML layer: a one-pass XmlSelection, the text encoding helpers, the PropertyText number
 * and duration readers, and the zip entry functions that find an entry, read its bytes within
 * limits and feed them to a selection. Every selection test keeps the same order: register queries
 * with AddTexts, AddItems or AddParagraphs, call Parse or ParseDeclared once, then read Answer,
 * MatchCount, Error or PeakOpenElements through the query handles. Queries must exist before
 * parsing because matches are gathered during the pass. Zip tests build archives with a Python
 * tool from a JSON list of entries, so each entry's method, size claims and CRC can be set.
 */
#include "archive/ZipReader.h"
#include "documents/xml/PropertyText.h"
#include "documents/xml/TextEncoding.h"
#include "documents/xml/XmlSelection.h"
#include "documents/xml/ZipEntryXml.h"
#include "tests/documents/document_test_helpers.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <optional>
#include <string>

namespace {

// One document for the path evaluator's edge cases: a title with a line break and trailing blanks,
// repeated creators, a second prefix bound to the same namespace, CDATA, a comment as first child,
// an empty keywords element between two full ones, prefixed and unprefixed attributes, and text
// that is only white space.
const char* const kPackageXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="urn:cp" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:x="urn:cp">
  <dc:title>First line
second line  
</dc:title>
  <dc:creator>Ann</dc:creator>
  <dc:creator>Bob</dc:creator>
  <x:title>same namespace, other prefix</x:title>
  <dc:subject><![CDATA[in CDATA]]></dc:subject>
  <dc:description><!-- note -->after a comment</dc:description>
  <cp:keywords>a</cp:keywords><cp:keywords/><cp:keywords>c</cp:keywords>
  <cp:stat cp:pages="12" words="" />
  <dc:rights>  </dc:rights>
</cp:coreProperties>)";

// Elements named a nest inside one another and inside c, so that child and descendant steps select
// different sets; the default namespace checks that unprefixed names still match.
const char* const kNestedXml = R"(<root xmlns="urn:default">
  <a><b>1</b><a><b>2</b></a><b>3</b></a>
  <c><a><b>4</b></a></c>
  <Template>Normal.dotm</Template>
</root>)";

// The root is x:xmpmeta, so rdf:RDF is reached only by a descendant step; the Seq holds an empty
// li and one whose text spans a line break, for the items query.
const char* const kRdfXml = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="r" xmlns:dc="d">
  <rdf:Description dc:title="Attr title">
   <dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li/><rdf:li>Bob
Smith</rdf:li></rdf:Seq></dc:creator>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";

// The answer of one query of the kind add makes; empty when the document does not parse.
QString Answer(std::string_view xml, std::string_view path,
               XmlSelection::Query (XmlSelection::*add)(std::string_view) = &XmlSelection::AddTexts) {
    // The member pointer lets one helper register any query kind that takes a path, and the query
    // goes in before Parse because the selection is filled during that single pass.
    XmlSelection selection;
    const XmlSelection::Query query = (selection.*add)(path);
    selection.Parse(xml);
    return selection.Answer(query);
}

QString Items(std::string_view xml, std::string_view path) {
    // Same helper as Answer, with an items query registered in place of a texts query.
    return Answer(xml, path, &XmlSelection::AddItems);
}

// The answer from a document parsed by its declaration.
QString DeclaredAnswer(std::string_view bytes, std::string_view path) {
    // Unlike Answer, this fails the test when ParseDeclared returns false, so an encoding case
    // that cannot be read is reported instead of being compared as an empty string.
    XmlSelection selection;
    const XmlSelection::Query query = selection.AddTexts(path);
    EXPECT_TRUE(selection.ParseDeclared(bytes)) << bytes;
    return selection.Answer(query);
}

} // namespace

// Each case runs one texts query on a fresh selection, and an empty expectation covers both no
// match and a path form the evaluator refuses. The cases show that names compare as prefix:local
// exactly as written, that matched texts join with ", ", and that white space inside a text
// collapses.
TEST(XmlPath, SelectsByLiteralNamesAndJoinsTexts) {
    const char* const package = kPackageXml;
    const char* const nested = kNestedXml;
    const char* const rdf = kRdfXml;
    struct Case {
        const char* document;
        const char* path;
        QString expected;
    };
    // Worked example: the title text "First line\nsecond line  \n" gives "First line second line".
    // The keywords a, empty and c give "a, , c", because an empty match still takes a slot. The
    // attribute words="" gives "", the same as a missing attribute.
    const Case cases[] = {
        {package, "/cp:coreProperties/dc:title",
         "First line second line"}, // line break one blank, end trimmed
        {package, "/cp:coreProperties/dc:creator", "Ann, Bob"},
        {package, "/cp:coreProperties/x:title", "same namespace, other prefix"}, // prefix as written
        {package, "/cp:coreProperties/title", ""},
        {package, "/coreProperties/dc:title", ""},
        {package, "/cp:coreProperties/dc:subject", ""},     // CDATA is not a text node
        {package, "/cp:coreProperties/dc:description", ""}, // first child is a comment
        {package, "/cp:coreProperties/cp:keywords", "a, , c"},
        {package, "/cp:coreProperties/cp:stat/@cp:pages", "12"},
        {package, "/cp:coreProperties/cp:stat/@pages", ""},
        {package, "/cp:coreProperties/cp:stat/@words", ""},
        {package, "/cp:coreProperties/dc:rights", ""}, // white space only
        {package, "/dc:title", ""},                    // a single slash starts at the document
        {package, "//dc:title", "First line second line"},
        {package, "dc:creator", ""},
        {nested, "/root/Template", "Normal.dotm"}, // unprefixed names in a default namespace
        {nested, "//a/b", "1, 2, 3, 4"},           // document order across nesting
        {nested, "/root/a/b", "1, 3"},
        {nested, "//b", "1, 2, 3, 4"},
        {nested, "/root/a/a/b", "2"},
        // forms the evaluator does not take select nothing
        {nested, "", ""},
        {nested, "/", ""},
        {nested, "//", ""},
        {nested, "/root//b", ""},
        {nested, "/root/a[1]/b", ""},
        {nested, "/root/*/b", ""},
        {nested, "/root/@x/b", ""},
        {rdf, "//rdf:RDF/rdf:Description/@dc:title", "Attr title"},
        {rdf, "/rdf:RDF/rdf:Description/@dc:title", ""},
    };
    // Streaming the path names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(Answer(c.document, c.path), c.expected) << c.path;
}

TEST(XmlPath, ItemsJoinChildTextsWithSemicolons) {
    const char* const rdf = kRdfXml;
    const char* const nested = kNestedXml;
    // Items list a match's child texts joined by ';' with no blank. The empty rdf:li is left out,
    // so the answer is "Ann;Bob Smith" and not "Ann;;Bob Smith", and the line break in the last li
    // becomes one blank.
    EXPECT_EQ(Items(rdf, "//rdf:RDF/rdf:Description/dc:creator/rdf:Seq"), "Ann;Bob Smith");
    EXPECT_EQ(Items(rdf, "//rdf:Seq/rdf:li"), ""); // a leaf has no children with text
    // The outer a's children are b(1), a and b(3); the inner a has no text of its own, so only the
    // two b texts appear.
    EXPECT_EQ(Items(nested, "/root/a"), "1;3");    // only the first match
    EXPECT_EQ(Items(nested, "/root/none"), "");
    EXPECT_EQ(Items(rdf, "//rdf:RDF/rdf:Description/@dc:title"), "");
}

TEST(XmlDocument, HostileInputNeitherExpandsNorFetchesNorRecursesWithoutBound) {
    // Builds a nested entity expansion: lol1 through lol9 each refer to the previous entity ten
    // times, so expanding lol9 in full would give 10^9 copies of "lol".
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    std::string previous = "lol";
    for (int i = 1; i < 10; ++i) {
        std::string refs;
        for (int k = 0; k < 10; ++k)
            refs += "&" + previous + ";";
        // The refs for level i use the previous name before it is replaced, so after the loop
        // previous is "lol9", which the body refers to.
        previous = "lol" + std::to_string(i);
        laughs += " <!ENTITY " + previous + " \"" + refs + "\">\n";
    }
    laughs += "]>\n<lolz><t>&" + previous + ";</t></lolz>";

    // Entities with SYSTEM identifiers naming a local file and a loopback address; the test
    // expects the parse to stop at the DOCTYPE, so neither is opened.
    const std::string external = "<?xml version=\"1.0\"?>\n"
                                 "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">"
                                 "<!ENTITY y SYSTEM \"http://127.0.0.1:9/never\">]>\n"
                                 "<r><t>&x;&y;</t></r>";
    // 10000 nested elements exceed the depth bound and 90 stay within it; with the 200 that the
    // UTF-16 test refuses, the bound lies between 90 and 200.
    std::string nested;
    for (int i = 0; i < 10000; ++i)
        nested += "<e>";
    for (int i = 0; i < 10000; ++i)
        nested += "</e>";
    std::string shallow;
    for (int i = 0; i < 90; ++i)
        shallow += "<e>";
    shallow += "x";
    for (int i = 0; i < 90; ++i)
        shallow += "</e>";

    // Declarations of entities are refused, whatever they declare.
    for (const std::string* text : {static_cast<const std::string*>(&laughs), &external}) {
        XmlSelection selection;
        const XmlSelection::Query query = selection.AddTexts("//t");
        EXPECT_FALSE(selection.Parse(*text));
        EXPECT_TRUE(selection.Error().contains("document type declaration"))
            << selection.Error().toStdString();
        // A refused document leaves no partial answer.
        EXPECT_EQ(selection.Answer(query), "");
    }
    XmlSelection tooDeep;
    const XmlSelection::Query deep = tooDeep.AddTexts("//e");
    EXPECT_FALSE(tooDeep.Parse(nested));
    // Many e elements were opened before the bound was hit, yet a failed parse reports zero
    // matches.
    EXPECT_EQ(tooDeep.MatchCount(deep), 0u);
    EXPECT_EQ(tooDeep.Error(), "line 1: elements nested too deep");
    XmlSelection deepEnough;
    const XmlSelection::Query all = deepEnough.AddTexts("//e");
    const XmlSelection::Query inner = deepEnough.AddTexts("//e/e/e");
    ASSERT_TRUE(deepEnough.Parse(shallow));
    EXPECT_EQ(deepEnough.MatchCount(all), 90u);
    // //e/e/e matches every e with two e ancestors, depths 3 to 90, so 88 matches. Only the
    // innermost holds "x", so 87 empty texts and then "x" join with ", ".
    EXPECT_EQ(deepEnough.Answer(inner), QStringLiteral(", ").repeated(87) + "x");
    // The peak counts the most elements open at one time: all 90 at the innermost point.
    EXPECT_EQ(deepEnough.PeakOpenElements(), 90u);
}

TEST(XmlDocument, TextEndsAtFirstNulAndBrokenXmlDoesNotLoad) {
    XmlSelection selection;
    const XmlSelection::Query a = selection.AddTexts("/a");
    // The view is 18 bytes: the 17 visible characters and the literal's terminating NUL. Parsing
    // stops at the first NUL, so the trailing "garbage<", which would not parse, is never read.
    EXPECT_TRUE(selection.Parse(std::string_view("<a>x</a>\0garbage<", 18)));
    EXPECT_EQ(selection.Answer(a), "x");
    // The same selection is reused: a failed second Parse clears the answer left by the first, and
    // Error reads "line N: message".
    EXPECT_FALSE(selection.Parse("<a><b></a>"));
    EXPECT_EQ(selection.Answer(a), "");
    EXPECT_EQ(selection.Error(), "line 1: mismatched tag");
    // Empty input and text with no element both fail.
    EXPECT_FALSE(selection.Parse(""));
    EXPECT_FALSE(selection.Parse("just text"));
}

// The cases fix the order: a byte order mark first, then the declared encoding, then UTF-8 when
// the bytes are valid UTF-8, and otherwise Windows-1252. An unknown encoding name falls back the
// same way, which is why 0x80 reads as the euro sign.
TEST(TextEncoding, XmlIsDecodedByMarkThenDeclarationThenAsAnsi) {
    struct Case {
        std::string bytes;
        QString expectedTitle;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>\xCF\xF0\xE8\xE2\xE5\xF2</t>", u"Привет"_qs},
        {"<?xml version='1.0' encoding = 'KOI8-R'?><t>\xF0\xD2\xC9\xD7\xC5\xD4</t>", u"Привет"_qs},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>caf\xC3\xA9</t>", u"café"_qs},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>caf\xC3\xA9</t>",
         u"café"_qs}, // mark wins
        {std::string("\xFF\xFE<\0t\0>\0\xE9\0<\0/\0t\0>\0", 20), u"é"_qs},
        {"<?xml version=\"1.0\"?><t>caf\xE9</t>", u"café"_qs},                    // not UTF-8: Windows-1252
        {"<?xml version=\"1.0\" encoding=\"no-such-set\"?><t>\x80</t>", u"€"_qs}, // unknown name: as ANSI
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9</t>", u"café"_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeclaredAnswer(c.bytes, "/t"), c.expectedTitle) << c.bytes;
    }
    // Only the XML declaration is read; an encoding attribute on an element is not taken, so the
    // result is empty.
    EXPECT_EQ(XmlDeclaredEncoding("<?xml version=\"1.0\"?><a encoding=\"x\"/>"), "");
    // Each byte maps on its own: 0xE9 becomes C3 A9, and ASCII 't' passes through unchanged.
    EXPECT_EQ(AnsiToUtf8("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
    // An unknown charset name gives nullopt instead of a guessed conversion.
    EXPECT_FALSE(CharsetToUtf8("x", "no-such-set").has_value());
    // Surrogates encoded as three bytes and overlong forms are rejected, while a four-byte
    // supplementary character is accepted.
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // an encoded surrogate
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));     // overlong
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
}

// Every UTF-16 document goes through both Parse and ParseDeclared. The body holds a Latin letter
// and a supplementary-plane character, so both byte orders and surrogate pair decoding are
// checked.
TEST(XmlDocument, Utf16IsReadWhenMarkedOrDeclared) {
    const std::u16string declaration = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    const std::u16string body = u"<t>T\u00EFtle \U0001D11E</t>";
    // This document has neither a leading mark nor an xml declaration and starts with a processing
    // instruction, yet both byte orders are expected to read.
    const std::u16string packet =
        u"<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" + body + u"<?xpacket end=\"w\"?>";
    // A NUL code unit after the body must end the text, so the trailing "garbage<" is ignored.
    const std::u16string ended = u"\uFEFF" + body + std::u16string(1, u'\0') + u"garbage<";
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    };
    // The second argument of Utf16Bytes picks the byte order: true gives the BE cases and false
    // gives the LE cases.
    const Case cases[] = {
        {"LE, mark and declaration", Utf16Bytes(u"\uFEFF" + declaration + body, false), true},
        {"BE, mark and declaration", Utf16Bytes(u"\uFEFF" + declaration + body, true), true},
        {"LE, mark only", Utf16Bytes(u"\uFEFF" + body, false), true},
        {"BE, mark only", Utf16Bytes(u"\uFEFF" + body, true), true},
        {"LE, declaration only", Utf16Bytes(declaration + body, false), true},
        {"BE, declaration only", Utf16Bytes(declaration + body, true), true},
        {"BE, declaring UTF-8", Utf16Bytes(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, true), true},
        {"BE, XMP packet header", Utf16Bytes(packet, true), true},
        {"LE, XMP packet header", Utf16Bytes(packet, false), true},
        {"LE, text ends at a NUL", Utf16Bytes(ended, false), true},
        {"BE, text ends at a NUL", Utf16Bytes(ended, true), true},
        // Without a mark or a declaration a document is UTF-8, whose text ends at the NUL after "<".
        {"LE, neither", Utf16Bytes(body, false), false},
        {"LE, a lone surrogate", Utf16Bytes(u"\uFEFF<t>T\xDC00</t>", false), false},
        {"BE, cut inside a code unit", Utf16Bytes(u"\uFEFF" + body, true) + '\x00', false},
    };
    for (const Case& c : cases) {
        for (const bool declared : {false, true}) {
            // Tags each failure with the case and the parse mode.
            SCOPED_TRACE(std::string(c.what) + (declared ? ", parsed by its declaration" : ""));
            XmlSelection selection;
            const XmlSelection::Query title = selection.AddTexts("/t");
            EXPECT_EQ(declared ? selection.ParseDeclared(c.bytes) : selection.Parse(c.bytes), c.read)
                << selection.Error().toStdString();
            // A document that is not read must give an empty QString, not a partial title.
            EXPECT_EQ(selection.Answer(title), c.read ? u"T\u00EFtle \U0001D11E"_qs : QString())
                << selection.Answer(title).toStdString();
        }
    }
}

TEST(XmlDocument, Utf16IsRefusedWhereUtf8Is) {
    const std::u16string entities = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                                    u"<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\">]><t>&a;</t>";
    std::u16string deep = u"\uFEFF";
    for (int i = 0; i < 200; ++i)
        deep += u"<e>";
    for (int i = 0; i < 200; ++i)
        deep += u"</e>";
    const struct {
        std::string bytes;
        const char* error;
    } cases[] = {
        {Utf16Bytes(u"\uFEFF" + entities, false),
         "line 2: a document type declaration with declarations of its own"},
        {Utf16Bytes(entities, true), "line 2: a document type declaration with declarations of its own"},
        {Utf16Bytes(u"\uFEFF<!DOCTYPE t SYSTEM \"file:///etc/passwd\"><t>&x;</t>", true), ""},
        {Utf16Bytes(deep, false), "line 1: elements nested too deep"},
    };
    for (const auto& c : cases) {
        XmlSelection selection;
        const XmlSelection::Query text = selection.AddTexts("//t");
        // A successful parse leaves Error empty, as the SYSTEM-only case expects.
        const bool read = selection.Parse(c.bytes);
        EXPECT_EQ(selection.Error().toStdString(), c.error);
        // A declaration without declarations of its own is passed over: nothing is fetched.
        EXPECT_EQ(selection.Answer(text), read ? QStringLiteral("&x;") : QString());
    }
}

// The target is set to 555 first, so each case shows it being overwritten. Empty text clears
// presence and zeroes the value. Text with no digits is present with 0. Leading blanks and a sign
// are accepted and trailing text is ignored. Values beyond int32 clamp to its limits.
TEST(PropertyText, TextToIntReadsTheLeadingNumber) {
    struct Case {
        const char16_t* text;
        bool present;
        int32_t value;
    };
    const Case cases[] = {
        {u"", false, 0},
        {u"42", true, 42},
        {u"  -7 pages", true, -7},
        {u"+3", true, 3},
        {u"abc", true, 0},
        {u"12abc", true, 12},
        {u"99999999999", true, std::numeric_limits<int32_t>::max()},
        {u"-99999999999", true, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        OptionalInt32 target;
        target.Set(555);
        EXPECT_EQ(TextToInt(QString::fromUtf16(c.text), target), c.present)
            << QString::fromUtf16(c.text).toStdString();
        // m_bPresent is compared with 0 rather than used as a bool.
        EXPECT_EQ(target.m_bPresent != 0, c.present);
        EXPECT_EQ(target.m_nValue, c.value) << QString::fromUtf16(c.text).toStdString();
    }
}

// Worked numbers: PT1H2M3S is 3600+120+3 = 3723. P1DT12H is 86400+43200 = 129600. M before T means
// months of 30 days, so P2M is 2×30×86400 = 5184000, while PT2M is minutes, 120. P1Y counts 365
// days. PT0,75H30M keeps 0 hours, drops the fraction and adds 30 minutes for 1800. PT12M30.250S is
// 720+30 = 750.
TEST(PropertyText, IsoDurationsInSeconds) {
    struct Case {
        const char16_t* text;
        bool result;
        // 777 marks a value the call left untouched, which happens for a missing or lowercase P.
        // Empty text also returns false, yet it sets 0.
        int32_t seconds; // 777 = left as it was
    };
    const Case cases[] = {
        {u"PT1H2M3S", true, 3723},
        {u"P1DT12H", true, 129600},
        {u"P2M", true, 5184000},
        {u"PT2M", true, 120},
        {u"P1Y", true, 365 * 86400},
        {u"PT1.5S", true, 1}, // a fraction ends its component
        {u"PT0,75H30M", true, 1800},
        {u"PT12M30.250S", true, 750},
        {u"PT5S5S", true, 5}, // a repeated component replaces the earlier one
        {u"PT5S3", true, 5},  // trailing digits without a letter are dropped
        {u"P", true, 0},
        {u"P999999999Y", true, std::numeric_limits<int32_t>::max()},
        {u"1H", false, 777},
        {u"p1d", false, 777},
        {u"", false, 0},
    };
    for (const Case& c : cases) {
        int32_t seconds = 777;
        EXPECT_EQ(ParseIsoDuration(QString::fromUtf16(c.text), seconds), c.result)
            << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(seconds, c.seconds) << QString::fromUtf16(c.text).toStdString();
    }
}

// The cases show that '*' spans any run including '/', that '?' takes exactly one character, that
// the mask must cover the whole name, that case is ignored and that non-ASCII names work. An empty
// name matches a lone star.
TEST(ZipEntryXml, MasksMatchWholeNamesWithoutCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"content.opf", "*.opf", true},
        {"OEBPS/Content.OPF", "*.opf", true},
        {"content.opf.bak", "*.opf", false},
        {"a.fb2", "*.FB2", true},
        {"a.fb", "*.fb?", false},
        {"a.fb2", "*.fb?", true},
        {"a/b/c.xml", "*/c.xml", true},
        {"abc", "a*b*c", true},
        {"axxbxxd", "a*b*c", false},
        {"", "*", true},
        {"\xC3\x89T\xC3\x89.opf", "*.opf", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " ~ " << c.mask;
    // a long mask of stars against a long name stays quick
    EXPECT_FALSE(MatchesWildcard(QString(5000, u'a'), QStringLiteral("*a").repeated(200) + "b"));
}

namespace {

// Runs the Python script with the output path and the entries as compact JSON; the keys used in
// this file are name, text, hex, xml_size, method, bad_crc and declared_size. The returned path
// lies inside the test folder.
QString MakeZip(const CTestFolder& folder, const QString& name, const QJsonArray& entries) {
    const QString path = folder.File(name);
    RunTool(QStringLiteral("python3"),
            {QStringLiteral(AM_SOURCE_DIR "/tests/tools/make_zip.py"), path,
             QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact))});
    return path;
}

// <?xml version="1.0" encoding="windows-1251"?><n>Пр</n> in windows-1251
const QString kCyrillicXmlHex = QStringLiteral("3c3f786d6c2076657273696f6e3d22312e302220656e636f64696e673d227"
                                               "7696e646f77732d31323531223f3e3c6e3ecff03c2f6e3e");

// The answer of a texts query from the entry, or none when the entry is not read.
std::optional<QString> EntryAnswer(ZipReader& reader, const QString& name, std::string_view path,
                                   XmlEntryEncoding encoding = XmlEntryEncoding::kUtf8) {
    // SelectInZipEntry returns false when the entry is missing, not read or does not parse, and
    // nullopt keeps that apart from a parsed entry with an empty answer.
    XmlSelection selection;
    const XmlSelection::Query query = selection.AddTexts(path);
    if (!SelectInZipEntry(reader, name, selection, encoding))
        return std::nullopt;
    return selection.Answer(query);
}

QJsonObject Entry(const QString& name, const QString& text,
                  const QString& method = QStringLiteral("deflate")) {
    // The method defaults to deflate; the mimetype and first.opf entries pass store.
    return QJsonObject{{"name", name}, {"text", text}, {"method", method}};
}

} // namespace

TEST(ZipEntryXml, LoadsEntriesByNameOrFirstMaskMatch) {
    CTestFolder folder;
    const QString path =
        MakeZip(folder, "book.epub",
                {Entry("mimetype", "application/epub+zip", "store"),
                 Entry("b/second.opf", "<package><n>b</n></package>"),
                 Entry("a/first.opf", "<package><n>a</n></package>", "store"),
                 Entry("OPS/Zed.opf", "<package><n>O</n></package>"),
                 QJsonObject{{"name", "Docs/x.xml"}, {"hex", kCyrillicXmlHex}},
                 Entry("broken.xml", "<a><b></a>"), Entry("packed.xml", "<a>bzip2</a>", "bzip2")});
    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    // Three entries match *.opf, and the smallest name in UTF-16 order wins: 'O' (0x4F) sorts
    // before 'a' and 'b', even though b/second.opf comes first in the archive.
    EXPECT_EQ(ResolveZipEntryName(reader, "*.opf"), "OPS/Zed.opf"); // UTF-16 order: upper case first
    EXPECT_EQ(EntryAnswer(reader, "*.opf", "/package/n"), "O");
    EXPECT_EQ(EntryAnswer(reader, "a/first.opf", "/package/n"), "a");
    EXPECT_FALSE(EntryAnswer(reader, "A/first.opf", "/a")); // names are exact
    // No entry matches "*.none", so the text is tried as a literal entry name, and none has that
    // name either.
    EXPECT_FALSE(EntryAnswer(reader, "*.none", "/a"));      // the unmatched mask is looked up as a name
    EXPECT_FALSE(EntryAnswer(reader, "broken.xml", "/a"));
    EXPECT_FALSE(EntryAnswer(reader, "packed.xml", "/a")); // bzip2 is not read
    // windows-1251 bytes: the plain load takes them as UTF-8 and loses the letters, the declared load
    // converts them.
    EXPECT_EQ(EntryAnswer(reader, "Docs/x.xml", "/n"), QString(2, QChar(0xFFFD)));
    EXPECT_EQ(EntryAnswer(reader, "Docs/x.xml", "/n", XmlEntryEncoding::kByDeclared), u"Пр"_qs);
    reader.Close();
}

TEST(ZipEntryXml, DamagedAndOversizedEntriesGiveNoDocument) {
    CTestFolder folder;
    // 52428800 bytes, 50 MiB, is the largest entry accepted, and one byte more is refused.
    const QString path = MakeZip(
        folder, "parts.zip",
        {QJsonObject{{"name", "exact.xml"}, {"xml_size", 52428800}},
         QJsonObject{{"name", "over.xml"}, {"xml_size", 52428801}},
         QJsonObject{{"name", "badcrc.xml"}, {"text", "<a>crc</a>"}, {"bad_crc", true}},
         QJsonObject{
             {"name", "stored-badcrc.xml"}, {"text", "<a>crc</a>"}, {"bad_crc", true}, {"method", "store"}},
         // a bomb that claims 64 bytes: the reader stops there
         QJsonObject{{"name", "bomb.xml"}, {"xml_size", 5000000}, {"declared_size", 64}},
         // one that admits 60 MiB is refused before anything is read
         QJsonObject{{"name", "big-bomb.xml"}, {"xml_size", 5000000}, {"declared_size", 62914560}}});
    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    XmlSelection exact;
    const XmlSelection::Query a = exact.AddTexts("/a");
    // An entry exactly at the limit parses and yields its single a element.
    EXPECT_TRUE(SelectInZipEntry(reader, "exact.xml", exact));
    EXPECT_EQ(exact.MatchCount(a), 1u);
    // Each entry not read says why; one not there says nothing.
    const struct {
        const char* name;
        const char* problem;
    } refusals[] = {{"over.xml", "over.xml: larger than 52428800 bytes"},
                    {"badcrc.xml", "badcrc.xml: damaged (its data or CRC-32 does not check)"},
                    {"none.xml", ""}};
    // The optional problem argument receives "name: reason" for an entry that is refused, and
    // stays empty for a name that is not there.
    for (const auto& r : refusals) {
        QString problem;
        EXPECT_FALSE(SelectInZipEntry(reader, r.name, exact, XmlEntryEncoding::kUtf8, &problem));
        EXPECT_EQ(problem, r.problem);
    }
    EXPECT_FALSE(EntryAnswer(reader, "over.xml", "/a"));
    EXPECT_FALSE(EntryAnswer(reader, "badcrc.xml", "/a"));
    // The CRC check applies to stored entries as well as deflated ones.
    EXPECT_FALSE(EntryAnswer(reader, "stored-badcrc.xml", "/a"));
    std::string bytes;
    // The declared size caps the read, so at most 64 bytes come back; the return value is ignored
    // here, and the cut-off XML does not parse.
    ReadZipEntryBytes(reader, "bomb.xml", bytes);
    EXPECT_LE(bytes.size(), 64u);
    EXPECT_FALSE(EntryAnswer(reader, "bomb.xml", "/a"));
    // bytes still holds bomb.xml's data, and the refusal must clear it as well as return false,
    // since 60 MiB is over the limit before any data is read.
    EXPECT_FALSE(ReadZipEntryBytes(reader, "big-bomb.xml", bytes));
    EXPECT_TRUE(bytes.empty());
    reader.Close();
}

TEST(ZipEntryXml, SizeClaimedBeyondTheDataTakesNoMemoryAhead) {
    // A few bytes of data whose headers claim the largest size loaded: the bytes hold what the entry
    // delivers, and the memory taken follows them, not the claim.
    CTestFolder folder;
    const QString path = MakeZip(
        folder, "claims.zip",
        {QJsonObject{
             {"name", "stored.xml"}, {"text", "<a>s</a>"}, {"method", "store"}, {"declared_size", 52428800}},
         QJsonObject{{"name", "deflated.xml"}, {"text", "<a>d</a>"}, {"declared_size", 52428800}}});
    ZipReader reader;
    ASSERT_TRUE(reader.Open(path));
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"stored.xml", "s"}, {"deflated.xml", "d"}};
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_TRUE(ReadZipEntryBytes(reader, c.name, bytes)) << c.name;
        const std::string expected = "<a>" + std::string(c.text) + "</a>";
        // The buffer holds only the delivered data, with no padding up to the claimed size.
        EXPECT_EQ(bytes.size(), expected.size()) << c.name;
        EXPECT_EQ(bytes.substr(0, expected.size()), expected) << c.name;
        // Capacity under 1 MiB shows the buffer was not reserved to the 50 MiB claim.
        EXPECT_LT(bytes.capacity(), size_t{1} << 20) << c.name;
        EXPECT_EQ(EntryAnswer(reader, c.name, "/a"), QString::fromLatin1(c.text)) << c.name;
    }
    reader.Close();
}

TEST(XmlSelection, HoldsTheOpenElementsNotTheDocument) {
    // A million empty elements, or attributes by the ten thousand on one: one pass that keeps no more
    // than the elements open at once.
    std::string wide = "<r><t>x</t>";
    // A million empty siblings under r.
    for (int i = 0; i < 1000000; ++i)
        wide += "<e/>";
    wide += "</r>";
    std::string attributes = "<r";
    // 50000 attributes on r, named a0 to a49999, each with its own number as value.
    for (int i = 0; i < 50000; ++i)
        attributes += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    attributes += "><t>x</t></r>";
    for (const std::string* text : {&wide, &attributes}) {
        XmlSelection selection;
        const XmlSelection::Query title = selection.AddTexts("/r/t");
        const XmlSelection::Query last = selection.AddTexts("/r/@a49999");
        const XmlSelection::Query empty = selection.AddTexts("//e");
        ASSERT_TRUE(selection.Parse(*text)) << selection.Error().toStdString();
        EXPECT_EQ(selection.Answer(title), "x");
        // Only r and t are ever open together, so neither siblings nor attributes raise the peak
        // above 2.
        EXPECT_EQ(selection.PeakOpenElements(), 2u);
        // The pointer comparison tells which document is running; in wide r has no attributes, so
        // the attribute query is empty there.
        EXPECT_EQ(selection.MatchCount(empty), text == &wide ? 1000000u : 0u);
        EXPECT_EQ(selection.Answer(last), text == &wide ? "" : "49999");
    }
}

TEST(XmlSelection, ParagraphsOfEachSelectedElement) {
    // Three a elements: the first mixes nested inline and block elements, loose text and a
    // comment; the second holds only CDATA; the third is empty.
    const char* const book =
        "<b><a><p>One <i>two</i></p>loose <!-- c --> text<s><p> Three </p><v>Four</v></s>"
        "<p>  </p></a><a><![CDATA[cdata]]></a><a/></b>";
    XmlSelection selection;
    const XmlSelection::Query paragraphs = selection.AddParagraphs("/b/a");
    const XmlSelection::Query attribute = selection.AddParagraphs("/b/a/@x");
    ASSERT_TRUE(selection.Parse(book));
    // Each a gives one paragraph joined by commas. Inside the first, descendant texts join with
    // single blanks, the comment is skipped and the blank-only p adds nothing. CDATA counts here,
    // unlike in texts queries, and the empty third a leaves the trailing comma.
    EXPECT_EQ(selection.Answer(paragraphs), "One two loose text Three Four, cdata,");
    // A paragraphs query on an attribute path selects nothing.
    EXPECT_EQ(selection.MatchCount(attribute), 0u);
}
