/*
 * Tests PDF date parsing and XMP string unescaping. ParsePdfDate is checked against FILETIME
 * values that Python's datetime computes for the same instants, and malformed dates must give 0.
 * XmpUnescape is checked on escapes, parentheses, UTF-16 text and its length bound.
 */
#include "documents/pdf/PdfDate.h"
#include "documents/pdf/XmpText.h"
#include "tests/support/tool_helpers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::literals;

// Python's datetime gives the expected FILETIME of each UTC date, so that the conversion is not
// checked against itself.
QList<QByteArray> PythonFileTimes(const QStringList& isoDates) {
    // The script is written into a temporary folder and read back, and its text is then handed to
    // RunPython with the dates as arguments.
    CTestFolder folder;
    const QString script = folder.File(QStringLiteral("t.py"));
    // FILETIME counts 100-ns ticks since 1601-01-01 UTC: the script floors to whole microseconds
    // and multiplies by 10, so 1601-01-01T00:00:01Z gives 1000000 × 10 = 10000000.
    WriteAllBytes(script, "import datetime, sys\n"
                          "epoch = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)\n"
                          "for a in sys.argv[1:]:\n"
                          "    t = datetime.datetime.fromisoformat(a)\n"
                          "    print((t - epoch) // datetime.timedelta(microseconds=1) * 10)\n");
    // Python prints one line per date in argument order. Trimming drops the final newline, so the
    // split yields exactly one entry per date.
    return RunPython(QString::fromUtf8(ReadAllBytes(script)), isoDates).trimmed().split('\n');
}

TEST(ParsePdfDate, AgreesWithPythonDatetime) {
    struct Case {
        const char* pdf;
        const char* iso; // the same instant for Python
    };
    const Case cases[] = {
        {"D:20010315143000+05'30'", "2001-03-15T14:30:00+05:30"},
        {"D:20010315143000+05'30", "2001-03-15T14:30:00+05:30"}, // without the closing apostrophe
        {"D:20010315143000-08'00'", "2001-03-15T14:30:00-08:00"},
        {"D:20010315143000-03'30", "2001-03-15T14:30:00-03:30"},
        {"D:20010315143000Z", "2001-03-15T14:30:00+00:00"},
        {"D:20010315143000Z00'00'", "2001-03-15T14:30:00+00:00"},
        {"D:20010315143000", "2001-03-15T14:30:00+00:00"},
        {"D:20010315", "2001-01-01T00:00:00+00:00"}, // month and later only above 15 characters
        {"D:2001", "2001-01-01T00:00:00+00:00"},
        {"D:191010315143000", "2001-03-15T14:30:00+00:00"}, // "19" + years since 1900
        {"D:19100315143000Z", "1910-03-15T14:30:00+00:00"}, // a real 1910 date stays 1910
        {"D:20240229235959+14'00'", "2024-02-29T23:59:59+14:00"},
    };
    QStringList isoDates;
    for (const Case& c : cases)
        isoDates << QLatin1String(c.iso);
    const QList<QByteArray> expected = PythonFileTimes(isoDates);
    // Checked before indexing, so a failed Python run stops the test instead of reading past the
    // list.
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ParsePdfDate(QLatin1String(cases[i].pdf)), expected[static_cast<qsizetype>(i)].toLongLong())
            << cases[i].pdf;
}

// A missing "D:" prefix, a lower-case "d:", month 13, 30 February and hour 25 are all rejected
// with 0.
TEST(ParsePdfDate, TextsThatAreNoDate) {
    for (const char* text : {"", "D:", "20010315143000Z", "D:20011315143000Z", "D:20010230143000Z",
                             "D:20010315253000Z", "d:20010315143000Z"})
        EXPECT_EQ(ParsePdfDate(QLatin1String(text)), 0) << text;
}

TEST(XmpUnescape, ReadsTheTextAsAStringBody) {
    struct Case {
        std::u16string_view input;
        std::u16string_view output;
    };
    auto text = [](std::u16string_view v) {
        return QString(reinterpret_cast<const QChar*>(v.data()), qsizetype(v.size()));
    };
    const Case cases[] = {
        {u"plain text", u"plain text"},
        {u"a\\nb\\tc", u"ab\tc"}, // line feeds dropped outside UTF-16
        {u"\\101\\102", u"AB"},
        {u"x\\11y\\60", u"x\ty0"},            // one or two octal digits
        {u"(kept) and) gone", u"(kept) and"}, // an unmatched ")" ends the text
        {u"\\(\\)", u"()"},
        {u"\u00fe\u00ff\u0000A\u0000\\n"sv, u"A\n"}, // UTF-16 in the low bytes, keeping its line feed
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmpUnescape(text(c.input)), text(c.output)) << text(c.input).toStdString();
    // The bound lies between 4093 and 4094 characters. Input at the bound passes through whole,
    // and anything longer yields an empty string rather than a truncated one.
    EXPECT_EQ(XmpUnescape(QString(4093, QLatin1Char('a'))).size(), 4093);
    EXPECT_EQ(XmpUnescape(QString(4094, QLatin1Char('a'))), QString());
    EXPECT_EQ(XmpUnescape(QString(20000, QLatin1Char('a'))), QString());
}

} // namespace
