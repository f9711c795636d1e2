#include "engine/db/Collations.h"
#include "tests/engine/db/listing_db_test_helpers.h"

#include <gtest/gtest.h>

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Compare = std::function<int(std::u16string_view, std::u16string_view)>;

std::vector<std::u16string> Sorted(std::vector<std::u16string> names, const Compare& compare) {
    std::sort(names.begin(), names.end(),
              [&](const std::u16string& a, const std::u16string& b) { return compare(a, b) < 0; });
    return names;
}

// Names that stress the orders: case variants, zero padding, digit runs, separators, a lone
// surrogate (an undecodable byte of a file name), accents, empty.
const std::vector<std::u16string> kStressNames = {
    u"",        u"a",      u"A",      u"a.txt", u"A.txt",     u"file1",         u"file01", u"file001",
    u"file2",   u"file10", u"File10", u"a b",   u"a/b",       u"a/b/c",         u"a b/c",  u"/",
    u"/a",      u"/a/b",   u"/a b",   u"/A",    u"caf\u00e9", u"cafe",          u"CAFE",   u"x\xdcff",
    u"x\xdcfe", u"9.0",    u"10.0",   u"v1.10", u"v1.9",      u"\u00e9t\u00e9", u"zz",     u"Zz",
};

} // namespace

struct OrderCase {
    const char* name;
    bool numbers;
    int (*which)(const CAmCollations&, std::u16string_view, std::u16string_view);
    std::vector<std::u16string> input;
    std::vector<std::u16string> expected;
};

int Mt(const CAmCollations& c, std::u16string_view a, std::u16string_view b) {
    return c.CompareText(a, b);
}
int Mnt(const CAmCollations& c, std::u16string_view a, std::u16string_view b) {
    return c.CompareNaturalText(a, b);
}
int Mp(const CAmCollations& c, std::u16string_view a, std::u16string_view b) {
    return c.ComparePath(a, b);
}

TEST(ListingDbCollation, OrdersNamesAsTheListingSortsThem) {
    const OrderCase cases[] = {
        {"MT numbers on", true, Mt, {u"file10", u"file2", u"file1"}, {u"file1", u"file2", u"file10"}},
        {"MT numbers off", false, Mt, {u"file2", u"file10", u"file1"}, {u"file1", u"file10", u"file2"}},
        {"MT ignores case first", false, Mt, {u"b", u"B", u"a", u"C"}, {u"a", u"B", u"b", u"C"}},
        {"MT zero padding kept apart",
         true,
         Mt,
         {u"file1", u"file01", u"file2"},
         {u"file01", u"file1", u"file2"}},
        {"MNT versions always numeric",
         false,
         Mnt,
         {u"10.0", u"9.0", u"9.10", u"9.9"},
         {u"9.0", u"9.9", u"9.10", u"10.0"}},
        {"MP folder before its contents", false, Mp, {u"/a b", u"/a/b", u"/a"}, {u"/a", u"/a/b", u"/a b"}},
        {"MP root first", false, Mp, {u"/b", u"/a", u"/"}, {u"/", u"/a", u"/b"}},
        {"MP digit runs by option", true, Mp, {u"/d10/x", u"/d9", u"/d9/y"}, {u"/d9", u"/d9/y", u"/d10/x"}},
        {"MP backslash is a character", false, Mp, {u"/a\\b", u"/a/b", u"/a"}, {u"/a", u"/a/b", u"/a\\b"}},
    };
    CAmCollations collations(QByteArray(""));
    for (const OrderCase& c : cases) {
        collations.SetRecognizeNumbers(c.numbers);
        const auto sorted = Sorted(
            c.input, [&](std::u16string_view a, std::u16string_view b) { return c.which(collations, a, b); });
        EXPECT_EQ(sorted, c.expected) << c.name;
    }
}

// Paths are compared segment by segment however long the part they share: the segment in which they
// first differ is compared whole (digit runs by value, case ignored first), whatever its offset.
TEST(ListingDbCollation, PathsCompareByTheirFirstDifferingSegment) {
    struct PathCase {
        std::u16string a, b;
        bool numbers;
        int expected;
    };
    std::vector<PathCase> cases = {
        {u"/p/1a", u"/p/19", true, -1},    // the digit run 1 against 19, not "a" against "9"
        {u"/p/19", u"/p/1a", false, -1},   // code points once numbers are off
        {u"/p/x9", u"/p/x10", true, -1},   // the run starts before the first differing unit
        {u"/p/Abc", u"/p/abd", false, -1}, // case ignored before the exact tie-break
        {u"/p/abc", u"/p/Abc", false, 1},  {u"/a", u"/a/b", false, -1}, // a folder before what lies below it
        {u"/a/b", u"/a b", false, -1},                                  // and before a longer sibling name
        {u"/a/b/c", u"/a/b", false, 1},    {u"/", u"/a", false, -1},    {u"/a/b", u"/a/b", false, 0},
    };
    // A shared part of every length around the four-unit steps of the prefix scan.
    for (size_t n = 0; n <= 9; ++n) {
        const std::u16string shared = u'/' + std::u16string(n, u'q');
        cases.push_back({shared + u"/b", shared + u" b", false, -1});
        cases.push_back({shared + u"x2/z", shared + u"x10", true, -1});
        cases.push_back({shared + u"B", shared + u"a/c", false, 1});
    }
    CAmCollations collations(QByteArray(""));
    for (const PathCase& c : cases) {
        collations.SetRecognizeNumbers(c.numbers);
        const std::string trace = QString::fromStdU16String(c.a + u" | " + c.b).toStdString();
        EXPECT_EQ(collations.ComparePath(c.a, c.b), c.expected) << trace;
        EXPECT_EQ(collations.ComparePath(c.b, c.a), -c.expected) << trace;
    }
}

TEST(ListingDbCollation, OnlyIdenticalTextsCompareEqual) {
    CAmCollations collations(QByteArray(""));
    const std::pair<std::u16string, std::u16string> pairs[] = {
        {u"a.txt", u"A.txt"}, {u"file01", u"file1"},    {u"README", u"readme"},
        {u"/a/B", u"/a/b"},   {u"x\xdcff", u"x\xdcfe"},
    };
    for (bool numbers : {false, true}) {
        collations.SetRecognizeNumbers(numbers);
        for (const auto& [a, b] : pairs) {
            for (const auto& compare : {Mt, Mnt, Mp}) {
                const int ab = compare(collations, a, b);
                EXPECT_NE(ab, 0);
                EXPECT_EQ(ab, -compare(collations, b, a));
                EXPECT_EQ(compare(collations, a, a), 0);
            }
        }
    }
}

// A collation SQLite relies on must be a strict total order: antisymmetric and transitive.
TEST(ListingDbCollation, EveryOrderIsConsistent) {
    for (const QByteArray& locale : {QByteArray(""), QByteArray("de_DE"), QByteArray("sv_SE")}) {
        CAmCollations collations(locale);
        for (bool numbers : {false, true}) {
            collations.SetRecognizeNumbers(numbers);
            for (const auto& compare : {Mt, Mnt, Mp}) {
                const auto& n = kStressNames;
                for (const auto& a : n)
                    for (const auto& b : n) {
                        const int ab = compare(collations, a, b);
                        ASSERT_EQ(ab, -compare(collations, b, a));
                        ASSERT_EQ(ab == 0, a == b);
                        for (const auto& c : n) {
                            if (ab < 0 && compare(collations, b, c) < 0) {
                                ASSERT_LT(compare(collations, a, c), 0);
                            }
                        }
                    }
            }
        }
    }
}

// The byte keys sort as MT compares: bytes unsigned, shorter first on a common prefix (SQLite's BLOB
// order), in four locales (an unknown one falls back to the root order), with and without numbers
// recognised.
TEST(ListingDbCollation, TextKeysOrderAsMtCompares) {
    const auto blobOrder = [](const QByteArray& a, const QByteArray& b) {
        const int c =
            std::memcmp(a.constData(), b.constData(), static_cast<size_t>(std::min(a.size(), b.size())));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    };
    std::vector<std::u16string> names = kStressNames;
    names.push_back(std::u16string(300, u'x')); // a key longer than the first buffer
    names.push_back(std::u16string(300, u'x') + u"1");
    for (const QByteArray& locale :
         {QByteArray(""), QByteArray("de_DE"), QByteArray("sv_SE"), QByteArray("xx_invalid@@")}) {
        CAmCollations collations(locale);
        for (bool numbers : {false, true}) {
            SCOPED_TRACE(locale.toStdString() + (numbers ? " numbers" : ""));
            collations.SetRecognizeNumbers(numbers);
            for (const auto& a : names)
                for (const auto& b : names)
                    ASSERT_EQ(blobOrder(collations.TextKey(a), collations.TextKey(b)),
                              collations.CompareText(a, b))
                        << QString::fromStdU16String(a).toStdString() << " / "
                        << QString::fromStdU16String(b).toStdString();
        }
    }
}

TEST(ListingDbCollation, RootLocaleStandsInForTheCLocale) {
    EXPECT_EQ(CAmCollations::IcuLocaleFor("C"), QByteArray(""));
    EXPECT_EQ(CAmCollations::IcuLocaleFor("POSIX"), QByteArray(""));
    EXPECT_EQ(CAmCollations::IcuLocaleFor("C.UTF-8"), QByteArray(""));
    EXPECT_EQ(CAmCollations::IcuLocaleFor(nullptr), QByteArray(""));
    EXPECT_EQ(CAmCollations::IcuLocaleFor("de_DE.UTF-8"), QByteArray("de_DE"));
    EXPECT_EQ(CAmCollations::IcuLocaleFor("sr_RS@latin"), QByteArray("sr_RS"));

    // The root locale keeps numeric mode (unlike a C-locale collator that ignores it).
    CAmCollations collations(CAmCollations::IcuLocaleFor("C"));
    EXPECT_LT(collations.CompareNaturalText(u"file2", u"file10"), 0);
}

// SQLite hands the database's collations each text where it lies in a record or the sorter, at odd
// addresses too. The sort puts paddings of 0 to 3 bytes before each name: the order SQL gives is the
// comparisons' order, for short names and names longer than a collation's stack copy.
TEST(ListingDbCollation, DatabaseOrdersTextsAtAnyAddressAsTheComparisons) {
    ListingDbHarness h;
    std::vector<std::u16string> names = kStressNames;
    names.push_back(std::u16string(200, u'x'));
    names.push_back(std::u16string(200, u'x') + u"10");
    names.push_back(std::u16string(200, u'x') + u"9");
    names.push_back(std::u16string(127, u'a') + u"/B");
    names.push_back(std::u16string(127, u'a') + u"/b");
    ASSERT_EQ(h.db.ExecSql(QStringLiteral("CREATE TEMP TABLE T(Pad BLOB,Name TEXT);")), SQLITE_DONE);
    StatementPtr insert;
    ASSERT_EQ(h.db.PrepareStatement(insert, QStringLiteral("INSERT INTO T VALUES(?1,?2);")), SQLITE_OK);
    for (const auto& name : names)
        for (int pad = 0; pad < 4; ++pad) {
            sqlite3_bind_zeroblob(insert.get(), 1, pad);
            sqlite3_bind_text16(insert.get(), 2, name.data(), static_cast<int>(name.size() * 2),
                                SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
            sqlite3_reset(insert.get());
        }
    const std::pair<const char*, decltype(&Mt)> collations[] = {{"MT", Mt}, {"MNT", Mnt}, {"MP", Mp}};
    for (bool numbers : {false, true}) {
        h.db.Collations().SetRecognizeNumbers(numbers);
        for (const auto& [collation, compare] : collations) {
            SCOPED_TRACE(std::string(collation) + (numbers ? " numbers" : ""));
            QStringList sorted;
            for (const auto& name : Sorted(names, [&](std::u16string_view a, std::u16string_view b) {
                     return compare(h.db.Collations(), a, b);
                 }))
                sorted << QString::fromStdU16String(name);
            EXPECT_EQ(h.Column(QStringLiteral("SELECT Name FROM T ORDER BY Pad,Name COLLATE %1;")
                                   .arg(QLatin1String(collation))),
                      sorted + sorted + sorted + sorted);
        }
    }
}
