/*
 * Tests AppendCsvField, which appends a separator and then a value. It quotes the value when
 * needed, doubles its quotes, shows lone surrogates and handles line feeds as CsvLineFeeds asks.
 * FieldByRules applies the same rules one step at a time as a reference, and one test compares the
 * two for every listed unit at every place of a value. The other tests pin single cases, including
 * surrogate pairs split across the eight-unit blocks the value is looked at in.
 */
#include "tests/support/writer_input.h"
#include "writers/OutputFile.h"
#include "writers/text/CsvField.h"

#include <gtest/gtest.h>

namespace {

// A high and a low surrogate that form a pair, and the replacement character used for lone
// surrogates.
constexpr char16_t kHigh = 0xD83D;
constexpr char16_t kLow = 0xDE00;
constexpr char16_t kFffd = 0xFFFD;

// The output starts with text of its own, so the check shows AppendCsvField appends rather than
// replaces; mid(4) returns only what was appended.
QString Field(const QString& separator, const QString& value, CsvLineFeeds lineFeeds) {
    QString out = QStringLiteral("kept");
    AppendCsvField(out, separator, value, lineFeeds);
    EXPECT_TRUE(out.startsWith(QStringLiteral("kept")));
    return out.mid(4);
}

// The field by the rules spelled out one by one: lone surrogates shown (a name's byte 0xXY, U+DCXY, as
// "\xXY", any other as U+FFFD), then quoting decided on the shown text, quotes doubled, then the line
// feeds of the whole field treated as asked.
QString FieldByRules(const QString& separator, const QString& raw, CsvLineFeeds lineFeeds) {
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char16_t u = raw[i].unicode();
        // A valid pair is copied whole, and i skips its low half.
        if (raw[i].isHighSurrogate() && i + 1 < raw.size() && raw[i + 1].isLowSurrogate()) {
            value += raw.mid(i++, 2);
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            value += QStringLiteral("\\x") + QString::number(u & 0xFF, 16).toUpper();
        } else {
            value += raw[i].isSurrogate() ? QChar(kFffd) : raw[i];
        }
    }
    // The separator always comes first, even for an empty value, and an empty value is never
    // quoted.
    QString field = separator;
    if (!value.isEmpty()) {
        // Only the separator's first character is looked for, so with ", " a value holding a blank
        // stays unquoted. An empty separator quotes every non-empty value.
        const bool quoted = separator.isEmpty() || value.contains(QLatin1Char('"')) ||
                            value.contains(separator.front()) || value.contains(QLatin1Char('\n')) ||
                            value.contains(QLatin1Char('\r'));
        value.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field += quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
    }
    // Line feeds are replaced after quoting and across the whole field, separator included. A
    // quoted value therefore stays quoted, and a separator that is a line feed is marked or
    // blanked too; CR is left alone.
    if (lineFeeds == CsvLineFeeds::Marked)
        field.replace(QLatin1Char('\n'), QChar(CAmOutputFile::LineFeedMark()));
    else if (lineFeeds == CsvLineFeeds::AsBlanks)
        field.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return field;
}

} // namespace

TEST(CsvField, LineFeedsAsAsked) {
    const QChar mark(CAmOutputFile::LineFeedMark());
    // With separator LF and value x, the value needs no quotes because x holds no LF, and the
    // separator LF then becomes the mark. With both separator and value empty, nothing at all is
    // appended.
    const struct {
        const char* separator;
        const char* value;
        CsvLineFeeds lineFeeds;
        QString field;
    } cases[] = {
        {";", "a\nb", CsvLineFeeds::AsData, QStringLiteral(";\"a\nb\"")},
        {";", "a\nb", CsvLineFeeds::Marked, QStringLiteral(";\"a") + mark + QStringLiteral("b\"")},
        {";", "a\nb", CsvLineFeeds::AsBlanks, QStringLiteral(";\"a b\"")},
        {";", "a\"\n", CsvLineFeeds::AsBlanks, QStringLiteral(";\"a\"\" \"")},
        {";", "a\rb", CsvLineFeeds::Marked, QStringLiteral(";\"a\rb\"")},
        // A separator holding a line feed is treated like the value.
        {"\n", "x", CsvLineFeeds::Marked, mark + QStringLiteral("x")},
        {"\n", "", CsvLineFeeds::AsBlanks, QStringLiteral(" ")},
        {"\n", "x\ny", CsvLineFeeds::AsData, QStringLiteral("\n\"x\ny\"")},
        {"", "", CsvLineFeeds::Marked, QString()},
        {"", "a\n", CsvLineFeeds::Marked, QStringLiteral("\"a") + mark + QStringLiteral("\"")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Field(QString::fromLatin1(c.separator), QString::fromLatin1(c.value), c.lineFeeds), c.field)
            << c.value;
}

// Every unit that matters, at every place of a value long enough to be looked at in blocks, alone and
// next to a second one: what the rules give.
TEST(CsvField, EveryUnitAtEveryPlace) {
    // The separators cover one character, two characters, none, and a quote that is itself the
    // quoting character.
    const QString separators[] = {QStringLiteral(";"), QStringLiteral(", "), QString(), QStringLiteral("\"")};
    const char16_t units[] = {u'"', u';',  u',',   u'\n',  u'\r', kHigh,
                              kLow, kFffd, 0xDC0A, 0xDCFF, 0xE9,  u'\x7f'};
    const CsvLineFeeds modes[] = {CsvLineFeeds::AsData, CsvLineFeeds::Marked, CsvLineFeeds::AsBlanks};
    // 23 units fill two blocks of eight and part of a third.
    const QString plain = QStringLiteral("abcdefghijklmnopqrstuvw");
    for (const QString& separator : separators)
        for (const CsvLineFeeds mode : modes)
            for (qsizetype at = 0; at < plain.size(); ++at)
                for (const char16_t unit : units)
                    for (const char16_t next : {u'x', kHigh, kLow, u'"'}) {
                        // Each value is the plain run with unit at place at and, where there is
                        // room, next right after it. Together the loops make 4 × 3 × 23 × 12 × 4 =
                        // 13248 comparisons.
                        QString value = plain;
                        value[at] = QChar(unit);
                        if (at + 1 < value.size())
                            value[at + 1] = QChar(next);
                        // ASSERT stops at the first mismatch, so one broken rule reports one case
                        // instead of thousands.
                        ASSERT_EQ(Field(separator, value, mode), FieldByRules(separator, value, mode))
                            << "separator \"" << separator.toStdString() << "\" at " << at << " unit "
                            << int(unit) << " next " << int(next) << " mode " << int(mode);
                    }
}

TEST(CsvField, PairsAcrossBlocksAndLoneEnds) {
    // With separator ";", a pair at units 7 and 8 straddles the first two blocks and must stay
    // whole. A high surrogate as the last unit becomes U+FFFD, and U+DCFE becomes \xFE. A leading
    // low surrogate becomes U+FFFD while the later ';' still forces quotes. A quote at unit 20
    // sits in the third block.
    const QString pair = QString(QChar(kHigh)) + QChar(kLow);
    const struct {
        QString value;
        QString field;
    } cases[] = {
        // A pair split over two blocks of eight units stays a pair and needs no quotes.
        {QStringLiteral("1234567") + pair + QStringLiteral("9"), QStringLiteral(";1234567") + pair + "9"},
        {QStringLiteral("1234567") + QChar(kHigh), QStringLiteral(";1234567") + QChar(kFffd)},
        {QStringLiteral("1234567") + QChar(0xDCFE), QStringLiteral(";1234567\\xFE")},
        {QString(QChar(kLow)) + QStringLiteral("12345678;"),
         QStringLiteral(";\"") + QChar(kFffd) + QStringLiteral("12345678;\"")},
        {QStringLiteral("12345678901234567890\""), QStringLiteral(";\"12345678901234567890\"\"\"")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Field(QStringLiteral(";"), c.value, CsvLineFeeds::AsData), c.field);
}

TEST(CsvField, QuotesFieldsThatNeedItAndDoublesQuotes) {
    // With separator ", " a blank does not force quotes but a comma does. With a quote as
    // separator, the value a stays bare, while a"b is quoted because it holds the quote, and its
    // quote is doubled.
    struct Case {
        const char* separator;
        const char* value;
        const char* field;
    } cases[] = {
        {";", "a;b", ";\"a;b\""},
        {";", "plain", ";plain"},
        {";", "", ";"},
        {";", "say \"hi\"", ";\"say \"\"hi\"\"\""},
        {";", "a;\"b\"", ";\"a;\"\"b\"\"\""},
        {";", "two\nlines", ";\"two\nlines\""},
        {";", "cr\rhere", ";\"cr\rhere\""},
        {", ", "a b", ", a b"},
        {", ", "a,b", ", \"a,b\""},
        {"\t", "a\tb", "\t\"a\tb\""},
        {"", "x", "\"x\""},
        {";", "\"", ";\"\"\"\""},
        {"\"", "a", "\"a"},
        {"\"", "a\"b", "\"\"a\"\"b\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Field(QString::fromLatin1(c.separator), QString::fromLatin1(c.value), CsvLineFeeds::AsData),
                  QString::fromLatin1(c.field))
            << c.value;
    }
}

// A byte of a name that is not UTF-8 is shown as its escape, any other lone surrogate as U+FFFD; a pair
// stays; quoting is decided on the shown text.
TEST(CsvField, SurrogatesInFields) {
    // U+DC80 shows as \x80, and the ';' after it forces the quotes. A valid pair before a quote is
    // kept, and the field is quoted for the quote. A low before a high gives two U+FFFD, which
    // need no quotes.
    const QChar high(0xD83D), low(0xDE00), lone(0xDC80), fffd(0xFFFD);
    struct Case {
        QString value;
        QString field;
    } cases[] = {
        {QString(lone), QStringLiteral(";\\x80")},
        {QStringLiteral("a") + lone + QStringLiteral(";b"), QStringLiteral(";\"a\\x80;b\"")},
        {QString(high) + low + QStringLiteral("\"q"),
         QStringLiteral(";\"") + high + low + QStringLiteral("\"\"q\"")},
        {QString(low) + high + QStringLiteral("x"), QStringLiteral(";") + fffd + fffd + QStringLiteral("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Field(QStringLiteral(";"), c.value, CsvLineFeeds::AsData), c.field)
            << c.field.toStdString();
}
