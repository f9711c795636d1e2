/*
 * Tests the HTML property reader and its head helpers. The first test writes pages in several
 * encodings, runs document_fields.py once over all of them, and compares title, author, keywords,
 * application and subject with what the script found. The second test checks by hand that only the
 * first head counts, that content past the read limit is ignored, and that missing or empty files
 * leave the record alone. The last two tests pin HtmlHeadLength's cut points and
 * HtmlDeclaredCharset's answers, and every read is also held to five seconds.
 */
#include "documents/html/HtmlHead.h"
#include "documents/html/HtmlReader.h"
#include "model/DocumentProperties.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <string>

namespace {

// Folder of the reference scripts; document_fields.py is run from here with a path built from it.
const QString kTools = QStringLiteral(AM_SOURCE_DIR "/tests/tools/");

// The keys are the field names used in the script's JSON, so each field can be looked up by the
// same key on both sides; only these five fields are compared.
QJsonObject FieldsOf(const DocumentProperties& p) {
    return {{"Title", p.m_strTitle},
            {"Author", p.m_strAuthor},
            {"Keywords", p.m_strKeywords},
            {"Application", p.m_strAppName},
            {"Subject", p.m_strSubject}};
}

// Pipes the UTF-8 text through iconv, so the page bytes come from an outside converter in the
// named charset rather than from Qt's codecs.
QByteArray Encoded(const QString& text, const char* charset) {
    return RunTool(QStringLiteral("iconv"), {"-f", "UTF-8", "-t", charset}, text.toUtf8());
}

// %1 becomes the declared charset. The page has two author metas, upper-case NAME and CONTENT, and
// an unrelated generator meta, so the expected choice among them comes from the reference tool,
// not from this file.
const QString kFullPage =
    QStringLiteral("<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"%1\">\n"
                   "<title>Café — Überblick</title>\n"
                   "<meta name=\"author\" content=\"Zoë Writer\">\n"
                   "<meta NAME=\"Keywords\" CONTENT=\"one, two\">\n"
                   "<meta name=\"application-name\" content=\"Site App\">\n"
                   "<meta name=\"description\" content=\"About the café\">\n"
                   "<meta name=\"author\" content=\"Later Author\">\n"
                   "<meta name=\"generator\" content=\"skipped\">\n"
                   "</head>\n<body>\n<p>Text</p>\n</body>\n</html>\n");

} // namespace

TEST(HtmlReader, FieldsMatchExiftoolAndHtmlParser) {
    CTestFolder folder;
    // 100000 unclosed divs after the head make a very deep tree; together with the five-second
    // check below, this holds the reader to a bounded cost on such input.
    std::string nested = "<!DOCTYPE html>\n<html>\n<head>\n<title>Deep</title>\n<meta name=\"author\" "
                         "content=\"Nest\">\n</head>\n<body>\n";
    for (int i = 0; i < 100000; ++i)
        nested += "<div>";
    // "<body>" appears inside a script, a style rule and a comment, and none of them may end the
    // head before the real title and keywords.
    const QString scriptPage = QStringLiteral(
        "<html><head><script>document.write(\"<body><title>no</title>\");</script>"
        "<style>p::before{content:\"<body>\"}</style><!-- <body> -->"
        "<title>After script</title><meta name=\"keywords\" content=\"k\"></head><body></body></html>");
    const QString http1251 = QStringLiteral(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
        "<title>Привет</title><meta name=\"author\" content=\"Аня\"></head><body>x</body></html>");
    const QString koi8 =
        QStringLiteral("<html><head><meta charset='KOI8-R'><title>Мир</title></head></html>");
    const QString undeclared = QStringLiteral("<html><head><title>Déjà vu</title>"
                                              "<meta name=\"description\" content=\"naïve\"></head></html>");
    const QString utf16 = QStringLiteral("<html><head><title>Wide 🙂</title></head></html>");

    struct Case {
        QString name;
        QByteArray bytes;
        QString kind; // how the reference tool reads it
    };
    // For bom.html the meta declares windows-1252, but the bytes start with a UTF-8 byte order
    // mark and the script reads them as utf-8-sig, so the mark must win over the declaration.
    const Case cases[] = {
        {"full.html", kFullPage.arg("utf-8").toUtf8(), "html"},
        {"full-parser.html", kFullPage.arg("utf-8").toUtf8(), "htmlparser:utf-8"},
        {"nested.html", QByteArray::fromStdString(nested), "html"},
        {"script.html", scriptPage.toUtf8(), "htmlparser:utf-8"},
        {"http1251.html", Encoded(http1251, "WINDOWS-1251"), "htmlparser:windows-1251"},
        {"koi8.html", Encoded(koi8, "KOI8-R"), "htmlparser:koi8-r"},
        {"cp1252.html", Encoded(undeclared, "WINDOWS-1252"), "htmlparser:cp1252"},
        {"bom.html", "\xEF\xBB\xBF" + kFullPage.arg("windows-1252").toUtf8(), "htmlparser:utf-8-sig"},
        {"utf16.html", Encoded(utf16, "UTF-16"), "htmlparser:utf-16"},
    };
    // The script takes kind and path in pairs, for example "html", ".../full.html",
    // "htmlparser:utf-8", ".../full-parser.html", so one run covers every case.
    QStringList request;
    for (const Case& c : cases) {
        WriteAllBytes(folder.File(c.name), c.bytes);
        request << c.kind << folder.File(c.name);
    }
    // A JSON object keyed by the full file path, each value holding that file's fields under the
    // same names FieldsOf uses.
    const QJsonObject expected =
        QJsonDocument::fromJson(
            RunTool(QStringLiteral("python3"), QStringList{kTools + "document_fields.py"} + request))
            .object();
    for (const Case& c : cases) {
        DocumentProperties properties;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReadHtmlProperties(folder.File(c.name), properties));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name.toStdString();
        const QJsonObject tool = expected.value(folder.File(c.name)).toObject();
        const QJsonObject actual = FieldsOf(properties);
        // An empty object means the tool gave nothing for this file; comparing against it would
        // pass on empty fields, so the case stops here.
        ASSERT_FALSE(tool.isEmpty()) << c.name.toStdString();
        // The loop runs over our own keys, so a key the tool left out is read as an empty string
        // and our field must then be empty too.
        for (const QString& key : actual.keys())
            EXPECT_EQ(actual.value(key).toString(), tool.value(key).toString())
                << c.name.toStdString() << " " << key.toStdString();
    }
}

TEST(HtmlReader, OnlyTheFirstHeadWithinTheReadLimitCounts) {
    // The title sits after a 600000-character comment, and the expected title is empty, so this
    // case checks that the reader stops at its read limit.
    std::string farTitle =
        "<html><head><!--" + std::string(600000, 'x') + "--><title>Far</title></head></html>";
    // The head is never closed, and the title comes after 100000 div and span pairs. The author
    // before them is kept, but the title is not, because the divs already end the head.
    std::string unclosed = "<html><head><meta name=\"author\" content=\"Before\">";
    for (int i = 0; i < 100000; ++i)
        unclosed += "<div><span>";
    unclosed += "<title>Lost</title>";
    struct Case {
        std::string page;
        QString title;
        QString author;
    };
    const Case cases[] = {
        {"<html><head><title>One</title></head><head><title>Two</title></head></html>", "One", ""},
        {"<html><head><title>Head</title></head><body><title>Body</title><meta name=author content=x>",
         "Head", ""},
        // text cannot stand in a head: what follows it is body
        {"<head><meta name=author content=A>stray text<meta name=author content=B><title>T</title>", "", "A"},
        {"<title></title><meta name=author content=\"\"><meta name=author>", "", ""},
        {"<title>a<b>b</b></title>", "a<b>b</b>", ""}, // title text is not markup
        {"<html><head><title>Ok</title><frameset>", "Ok", ""},
        {farTitle, "", ""},
        {unclosed, "", "Before"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        DocumentProperties p;
        const auto start = std::chrono::steady_clock::now();
        ReadHtmlBytes(c.page, p);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.page.substr(0, 60);
        EXPECT_EQ(p.m_strTitle, c.title) << c.page.substr(0, 60);
        EXPECT_EQ(p.m_strAuthor, c.author) << c.page.substr(0, 60);
    }

    // A missing file and an empty file both give false and keep the title that was set before the
    // call.
    CTestFolder folder;
    DocumentProperties kept;
    kept.m_strTitle = "kept";
    EXPECT_FALSE(ReadHtmlProperties(folder.File("missing.html"), kept));
    WriteAllBytes(folder.File("empty.html"), QByteArray());
    EXPECT_FALSE(ReadHtmlProperties(folder.File("empty.html"), kept));
    EXPECT_EQ(kept.m_strTitle, "kept");
}

// HtmlHeadLength gives the length of the prefix that still belongs to the head. The cut falls
// before the first body element or text that is not blank, and tag names are matched in any case.
// Markup inside title, script, comments and quoted attributes does not cut. An unterminated
// construct keeps everything, while a "<" followed by a blank keeps nothing.
TEST(HtmlHead, CutsWhereTheHeadEnds) {
    struct Case {
        std::string page;
        std::string kept; // the part the cut keeps
    };
    const Case cases[] = {
        {"<html><head><title>T</title></head><body>", "<html><head><title>T</title>"},
        {"<HTML><HEAD><TITLE>T</TITLE><BODY>", "<HTML><HEAD><TITLE>T</TITLE>"},
        {"<title>a</title>\n<div>x</div>", "<title>a</title>\n"},
        {"<title>a</title> text", "<title>a</title> "},
        {"<title><body></title><p>", "<title><body></title>"},
        {"<script>if (a<b) x='</head>'</script><meta><p>", "<script>if (a<b) x='</head>'</script><meta>"},
        {"<!-- <body> --><link rel=x href='a>b'><base href=/>",
         "<!-- <body> --><link rel=x href='a>b'><base href=/>"},
        {"<!DOCTYPE html><?xml x?><noscript><link></noscript></html>",
         "<!DOCTYPE html><?xml x?><noscript><link></noscript>"},
        {"\xEF\xBB\xBF<title>t</title><img>", "\xEF\xBB\xBF<title>t</title>"},
        {"<title>never closed <body>", "<title>never closed <body>"},
        {"<meta a=\"unterminated", "<meta a=\"unterminated"},
        {"< notatag", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.page.substr(0, HtmlHeadLength(c.page))), c.kept) << c.page;
}

// The charset comes from a charset attribute or from the charset= part of an http-equiv content,
// quoted or not, with blanks allowed around "=". A UTF-8 byte order mark overrides any declaration
// and is reported as "UTF-8". The word charset inside another meta's content or inside the title
// does not count.
TEST(HtmlHead, DeclaredCharsets) {
    struct Case {
        std::string head;
        std::string charset;
    };
    const Case cases[] = {
        {"<meta charset=\"windows-1251\">", "windows-1251"},
        {"<META CHARSET=koi8-r>", "koi8-r"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\">", "ISO-8859-2"},
        {"<meta name=x content=y><meta charset = 'utf-8'>", "utf-8"},
        {"\xEF\xBB\xBF<meta charset=windows-1251>", "UTF-8"},
        {"<meta name=\"description\" content=\"charset\">", ""},
        {"<title>charset=x</title>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlDeclaredCharset(c.head), c.charset) << c.head;
    // a page that claims UTF-16 in an ASCII meta element is read as UTF-8
    EXPECT_EQ(HtmlHeadToUtf8("<meta charset=utf-16><title>\xC3\xA9</title>"),
              "<meta charset=utf-16><title>\xC3\xA9</title>");
}
