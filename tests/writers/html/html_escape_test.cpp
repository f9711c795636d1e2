#include "writers/html/HtmlEscape.h"

#include "tests/support/tool_helpers.h"
#include "tests/support/writer_input.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QStringList kHostile = {
    QStringLiteral("<b>&\"'.txt"),
    QStringLiteral("x\" onmouseover=\"alert(1).txt"),
    QStringLiteral("\"><img src=x onerror=alert(1)>"),
    QStringLiteral("a & <b>  'c'"),
    QStringLiteral("</script><script>alert(1)</script>"),
    QStringLiteral("&amp; &lt; &#39; &nbsp;"),
    QStringLiteral("tab\there\\back\\slash"),
    QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x80\xA8 line sep \xF0\x9F\x98\x80"),
    QStringLiteral("line\nbreak\rreturn"),
};

TEST(HtmlEscape, TextFollowsTheListingRules) {
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("a & <b>  'c'"), QStringLiteral("a &amp; &lt;b&gt;&nbsp;&nbsp;&#39;c&#39;")},
        {QStringLiteral("x   y"), QStringLiteral("x&nbsp;&nbsp; y")},
        {QStringLiteral("x    y"), QStringLiteral("x&nbsp;&nbsp;&nbsp;&nbsp;y")},
        {QStringLiteral("\"q\""), QStringLiteral("&quot;q&quot;")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeHtmlText(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(EscapeHtmlAttribute(QStringLiteral("a  b")), QStringLiteral("a  b"));
    // Unlike a workbook's text, a page keeps controls and U+FFFF as they are.
    const QString kept = QStringLiteral("\x01<") + QChar(0xFFFF);
    EXPECT_EQ(EscapeHtmlAttribute(kept), QStringLiteral("\x01&lt;") + QChar(0xFFFF));
}

// Every text a page shows holds a byte of a name that is not UTF-8 as its escape; a script reads the
// escape's backslash as a backslash. Only a URL carries the byte itself.
TEST(HtmlEscape, UndecodableNameBytesAreShownEscaped) {
    const QString name = QStringLiteral("n") + QChar(0xDCFF) + QStringLiteral(" <") + QChar(0xD800);
    const QString fffd(QChar(0xFFFD));
    EXPECT_EQ(EscapeHtmlText(name), QStringLiteral("n\\xFF &lt;") + fffd);
    EXPECT_EQ(EscapeHtmlAttribute(name), QStringLiteral("n\\xFF &lt;") + fffd);
    EXPECT_EQ(EscapeScriptString(name), QStringLiteral("n\\\\xFF \\x3C") + fffd);
    EXPECT_EQ(EscapeCssString(name), QStringLiteral("n\\5C xFF \\3C ") + fffd);
    EXPECT_EQ(EncodeUrlPath(name), QStringLiteral("n%FF <") + QChar(0xD800));
}

// Every character that changes, and blanks alone and in pairs, at every place of a text long enough
// to be looked at in blocks: what attribute escaping and then the blank pairs give.
TEST(HtmlEscape, TextEscapesEveryPlaceLikeAttributeThenBlanks) {
    const QString plain = QStringLiteral("abcdefghijklmnopqrstu");
    const QString inserts[] = {QStringLiteral("&"),  QStringLiteral("\""),  QStringLiteral("'"),
                               QStringLiteral("<"),  QStringLiteral(">"),   QStringLiteral(" "),
                               QStringLiteral("  "), QStringLiteral("   "), QStringLiteral(" & ")};
    for (const QString& insert : inserts)
        for (qsizetype at = 0; at <= plain.size(); ++at)
            for (const QString& tail : {QString(), QStringLiteral(" "), QStringLiteral("  ")}) {
                const QString text = plain.left(at) + insert + plain.mid(at) + tail;
                QString expected = EscapeHtmlAttribute(text);
                expected.replace(QLatin1String("  "), QLatin1String("&nbsp;&nbsp;"));
                ASSERT_EQ(EscapeHtmlText(text), expected) << text.toStdString();
            }
}

// Python's HTML parser reads every escaped text back as it was, in element text and in attribute
// values quoted either way, and finds no element or attribute that the texts did not ask for.
TEST(HtmlEscape, PythonsParserReadsTheTextsBack) {
    QString page = QStringLiteral("<html><body>\n");
    for (const QString& s : kHostile)
        page += QStringLiteral("<p title=\"") + EscapeHtmlAttribute(s) + QStringLiteral("\"><a href='") +
                EscapeHtmlAttribute(s) + QStringLiteral("'>") + EscapeHtmlText(s) +
                QStringLiteral("</a></p>\n");
    page += QStringLiteral("</body></html>\n");

    const QString script = QStringLiteral(R"(
import sys, json
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.items = []
        self.in_a = False
    def handle_starttag(self, tag, attrs):
        if tag not in ('html', 'body'):
            self.items.append({'tag': tag, 'attrs': attrs, 'text': ''})
        self.in_a = tag == 'a'
    def handle_endtag(self, tag):
        self.in_a = False
    def handle_data(self, data):
        if self.in_a:
            self.items[-1]['text'] += data
p = P()
p.feed(sys.stdin.buffer.read().decode('utf-8'))
p.close()
print(json.dumps(p.items))
)");
    const QByteArray out = RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), script}, page.toUtf8());
    const QJsonArray items = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(items.size(), 2 * kHostile.size()) << out.toStdString();
    for (qsizetype i = 0; i < kHostile.size(); ++i) {
        const QJsonObject p = items[2 * i].toObject();
        const QJsonObject a = items[2 * i + 1].toObject();
        ASSERT_EQ(p[QStringLiteral("tag")].toString(), QStringLiteral("p"));
        ASSERT_EQ(a[QStringLiteral("tag")].toString(), QStringLiteral("a"));
        ASSERT_EQ(p[QStringLiteral("attrs")].toArray().size(), 1);
        ASSERT_EQ(a[QStringLiteral("attrs")].toArray().size(), 1);
        const QString title = p[QStringLiteral("attrs")].toArray()[0].toArray()[1].toString();
        const QString href = a[QStringLiteral("attrs")].toArray()[0].toArray()[1].toString();
        EXPECT_EQ(title, kHostile[i]);
        EXPECT_EQ(href, kHostile[i]);
        QString text = a[QStringLiteral("text")].toString();
        text.replace(QChar(0xA0), QLatin1Char(' '));
        EXPECT_EQ(text, kHostile[i]);
    }
}

// Node reads every escaped string literal back as it was, in either quotes, and the escaped form
// can stand inside a script element.
TEST(HtmlEscape, NodeReadsScriptStringsBack) {
    QString source = QStringLiteral("process.stdout.write(JSON.stringify([");
    for (const QString& s : kHostile) {
        const QString escaped = EscapeScriptString(s);
        EXPECT_FALSE(escaped.contains(QLatin1String("</"))) << escaped.toStdString();
        EXPECT_FALSE(escaped.contains(QLatin1Char('\n')));
        EXPECT_FALSE(escaped.contains(QChar(0x2028)));
        source += QLatin1Char('"') + escaped + QStringLiteral("\",'") + escaped + QStringLiteral("',");
    }
    source += QStringLiteral("]))");
    const QByteArray out = RunTool(QStringLiteral("node"), {QStringLiteral("-e"), source});
    const QJsonArray strings = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(strings.size(), 2 * kHostile.size()) << out.toStdString();
    for (qsizetype i = 0; i < kHostile.size(); ++i) {
        EXPECT_EQ(strings[2 * i].toString(), kHostile[i]);
        EXPECT_EQ(strings[2 * i + 1].toString(), kHostile[i]);
    }
}

TEST(HtmlEscape, RawElementTextCannotCloseItsElement) {
    EXPECT_EQ(NeutraliseRawText(QStringLiteral("a</script>b</SCRIPT >c</scr"), QStringLiteral("script")),
              QStringLiteral("a<\\/script>b<\\/SCRIPT >c</scr"));
    EXPECT_EQ(NeutraliseRawText(QStringLiteral("p{}</style><script>"), QStringLiteral("style")),
              QStringLiteral("p{}<\\/style><script>"));
    const QString css = EscapeCssString(QStringLiteral("Bad\" Font</style>\\"));
    EXPECT_FALSE(css.contains(QLatin1Char('"')));
    EXPECT_FALSE(css.contains(QLatin1Char('<')));
}

// Python's URL parser takes each encoded path back to the bytes of the name, whatever the name holds.
TEST(HtmlEscape, UrlPathsDecodeToTheFileNameBytes) {
    const QStringList names = {
        QStringLiteral("/tmp/a#b?c%d.txt"),
        QStringLiteral("/tmp/back\\slash/x y"),
        QStringLiteral("/tmp/<b>&\"'.txt"),
        QString::fromUtf8("/tmp/\xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80"),
        QStringLiteral("/tmp/bad") + QChar(0xDCFF) + QChar(0xDC80) + QStringLiteral("name"),
        QStringLiteral("/tmp/line\nbreak"),
    };
    QStringList args;
    for (const QString& n : names)
        args << QStringLiteral("file://") + EncodeUrlPath(n);
    const QByteArray out = RunPython(QStringLiteral(R"(
import sys, urllib.parse
for u in sys.argv[1:]:
    p = urllib.parse.urlsplit(u)
    assert p.query == '' and p.fragment == '', u
    print(urllib.parse.unquote_to_bytes(p.path).hex())
)"),
                                     args);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), names.size()) << out.toStdString();
    for (qsizetype i = 0; i < names.size(); ++i) {
        QByteArray expected;
        for (QChar c : names[i]) {
            if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
                expected.append(static_cast<char>(c.unicode() & 0xFF));
            else
                expected.append(QString(c).toUtf8());
        }
        // The emoji is a surrogate pair: encode the whole text where it has no lone surrogates.
        if (!names[i].contains(QChar(0xDCFF)))
            expected = names[i].toUtf8();
        EXPECT_EQ(QByteArray::fromHex(lines[i]), expected) << names[i].toStdString();
    }
}

} // namespace
