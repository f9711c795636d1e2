/*
 * Tests for translating texts, reading language and reference files, and translating a text table
 * and column names. Language files are decoded from bytes by LanguageFile::Decode, split into an
 * English-to-translation map by Parse, and applied by TranslateText. CAmReferenceIni reads
 * captions and hints by section id. CAmLanguage joins both: Read loads a named language file
 * beside a reference, and the loaded language then rewrites a CAmTextTable and column names.
 */
#include "app/core/Language.h"
#include "app/core/LanguageFile.h"
#include "app/core/ReferenceIni.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// QStringEncoder is built with no flags, so the result is bare UTF-16LE code units with no
// byte-order mark; cases that want one prepend it themselves.
QByteArray Utf16Le(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder(text);
}

// TranslateText splits the text at each '|', looks each part up exactly in the map, joins the
// parts again and then replaces every "%am" with the product name, whether or not the part was
// translated.
TEST(TranslateText, PartsThenProductName) {
    // The entry with an empty key shows that empty parts are looked up like any other part, and
    // "Size " keeps its trailing blank as part of the key.
    const LanguageFile::Map map = {
        {QStringLiteral("Two"), QStringLiteral("Zwei")},
        {QStringLiteral("%am files"), QStringLiteral("%am-Dateien")},
        {QStringLiteral("Size "), QStringLiteral("Größe ")},
        {QStringLiteral("Product"), QStringLiteral("%am %am")},
        {QString(), QStringLiteral("leer")},
    };
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"One|Two|Three", "One|Zwei|Three"},           // only the part the map holds
        {"Two", "Zwei"},                               // a single part
        {"two", "two"},                                // compared exactly, case included
        {"%am files|*.amc", "Ambrelon-Dateien|*.amc"}, // "%am" inside a translation
        {"About %am", "About Ambrelon"},               // "%am" in a text the map lacks
        {"Product", "Ambrelon Ambrelon"},              // every "%am"
        {"Size", "Size"},                              // a blank is part of the English text
        {"Size |Size", "Größe |Size"},
        {"|Two|", "leer|Zwei|leer"}, // empty parts are looked up as well
        {"", "leer"},
    };
    // The input text is streamed with each failure, so a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFile::TranslateText(QString::fromUtf8(c.text), map), QString::fromUtf8(c.expected))
            << c.text;
}

// Each case runs Decode then Parse on raw bytes and checks only one English key, so encoding, line
// ends, splitting and duplicate handling are tested one at a time.
TEST(LanguageFile, BytesAndLinesOfEveryKind) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString english;
        QString translation; // null: the map lacks the English text
    };
    const Case cases[] = {
        {"UTF-8 with BOM, CR LF",
         "\xEF\xBB\xBF"
         "Size=Gr\xC3\xB6\xC3\x9F"
         "e\r\nName=Name\r\n",
         "Size", QStringLiteral("Größe")},
        {"UTF-16LE with BOM", QByteArray("\xFF\xFE") + Utf16Le(QStringLiteral("Size=Größe\r\n")), "Size",
         QStringLiteral("Größe")},
        {"UTF-16LE without BOM", Utf16Le(QStringLiteral("Size=Größe\r\nA=B\r\n")), "A", QStringLiteral("B")},
        // Without a byte-order mark the bytes are UTF-16LE: UTF-8 text gives nothing that matches.
        {"UTF-8 without BOM", "Size=Gross\r\n", "Size", QString()},
        {"LF only",
         "\xEF\xBB\xBF"
         "A=1\nSize=2\n",
         "Size", QStringLiteral("2")},
        {"CR only",
         "\xEF\xBB\xBF"
         "A=1\rSize=2\rB=3",
         "Size", QStringLiteral("2")},
        {"last line without end",
         "\xEF\xBB\xBF"
         "A=1\r\nSize=2",
         "Size", QStringLiteral("2")},
        {"blanks kept",
         "\xEF\xBB\xBF"
         "Size = Gr\xC3\xB6\xC3\x9F"
         "e \r\n",
         "Size ", QStringLiteral(" Größe ")},
        {"blanks kept, trimmed text unmatched",
         "\xEF\xBB\xBF"
         "Size = x\r\n",
         "Size", QString()},
        {"split at the first =",
         "\xEF\xBB\xBF"
         "a=b=c\r\n",
         "a", QStringLiteral("b=c")},
        {"later line wins",
         "\xEF\xBB\xBF"
         "Size=1\r\nSize=2\r\n",
         "Size", QStringLiteral("2")},
        {"line without =",
         "\xEF\xBB\xBF"
         "Size\r\nName=N\r\n",
         "Size", QString()},
        {"empty translation",
         "\xEF\xBB\xBF"
         "Size=\r\n",
         "Size", QStringLiteral("")},
        {"empty file", "", "Size", QString()},
        {"BOM only", "\xEF\xBB\xBF", "Size", QString()},
    };
    for (const Case& c : cases) {
        // Decode picks the encoding from the byte-order mark, UTF-8 or UTF-16LE, and falls back to
        // UTF-16LE without one; Parse then splits each line at its first '='.
        const LanguageFile::Map map = LanguageFile::Parse(LanguageFile::Decode(c.bytes));
        auto it = map.constFind(c.english);
        // A null translation means the key must be missing, while QStringLiteral("") is empty but
        // not null; this keeps "Size=" (present with an empty value) apart from a line with no
        // '='.
        if (c.translation.isNull())
            EXPECT_EQ(it, map.constEnd()) << c.name;
        else
            EXPECT_TRUE(it != map.constEnd() && it.value() == c.translation) << c.name;
    }
}

// Load must read a file with a line of about 4 MiB and arbitrary bytes, keep the good lines after
// them, and fail only for a path that is not a readable file.
TEST(LanguageFile, HugeLinesAndJunkLoadWithoutHarm) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A line of almost 4 MiB (the whole file stays within the limit of a language file), then binary junk
    // with NULs, lone surrogates and an odd last byte.
    constexpr int kLong = (4 << 20) - (1 << 17);
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += "Long=" + QByteArray(kLong, 'x') + "\r\n";
    for (int i = 0; i < 65536; ++i)
        bytes += static_cast<char>((i * 7919) & 0xFF);
    // A well-formed line after the junk must still be parsed, so the junk cannot end the file or
    // swallow the next line.
    bytes += "\r\nSize=Gr\r\n";
    QFile file(dir.path() + QStringLiteral("/Junk.lng"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    LanguageFile::Map map;
    ASSERT_TRUE(LanguageFile::Load(file.fileName(), map));
    // The long value is kept at its full length, so Parse cuts no line short.
    EXPECT_EQ(map.value(QStringLiteral("Long")).size(), kLong);
    EXPECT_EQ(map.value(QStringLiteral("Size")), QStringLiteral("Gr"));
    // The same bytes without a byte-order mark are UTF-16LE with an odd last byte.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // mid(3) drops the 3-byte UTF-8 mark, leaving 4128786 bytes; the "!" makes the count odd, so
    // the last UTF-16 code unit is incomplete.
    file.write(bytes.mid(3) + "!");
    file.close();
    // Only success is checked here; the map this load fills is not inspected.
    EXPECT_TRUE(LanguageFile::Load(file.fileName(), map));
    // A folder or a missing file is no language file.
    EXPECT_FALSE(LanguageFile::Load(dir.path(), map));
    EXPECT_FALSE(LanguageFile::Load(dir.path() + QStringLiteral("/missing.lng"), map));
    // After the failed loads the map holds nothing, so what the earlier successful load put into
    // it is gone.
    EXPECT_TRUE(map.isEmpty());
}

// The reference is read like a profile: the first section with an id and the first matching key in
// it win, key names ignore case, values are trimmed and lose one pair of enclosing quotes, and any
// mix of CR LF, LF and CR ends a line.
TEST(ReferenceIni, ReadAsProfileLookupsRead) {
    CAmReferenceIni ini;
    ini.LoadText(QStringLiteral("[10]\r\nCaption=First\r\nCaption=Second\r\n"
                                "[ 20 ]\r\n  hint =  padded value  \r\n"
                                "[10]\r\nHint=from a second section 10\r\n"
                                "[30]\r\nCaption=\"quoted\"\r\nHint='single'\r\n"
                                "[40]\nCaption=lf only\rHint=cr only\r"
                                "[50]\r\nCaption=") +
                 QString(1500, u'y') + QStringLiteral("\r\nHint=a|b=c\r\n"));
    EXPECT_EQ(ini.Caption(10), QStringLiteral("First"));     // the first key counts
    EXPECT_EQ(ini.Hint(10), QString());                      // the first section counts
    EXPECT_EQ(ini.Hint(20), QStringLiteral("padded value")); // names without case, values trimmed
    EXPECT_EQ(ini.Caption(30), QStringLiteral("quoted"));
    EXPECT_EQ(ini.Hint(30), QStringLiteral("single"));
    EXPECT_EQ(ini.Caption(40), QStringLiteral("lf only"));
    EXPECT_EQ(ini.Hint(40), QStringLiteral("cr only"));
    // The 1500-character value comes back cut to kMaxValue characters.
    EXPECT_EQ(ini.Caption(50), QString(CAmReferenceIni::kMaxValue, u'y'));
    EXPECT_EQ(ini.Hint(50), QStringLiteral("a|b=c"));
    EXPECT_EQ(ini.Caption(60), QString());
    // Section 60 does not exist, so the caller's default comes back.
    EXPECT_EQ(ini.ReadIniString(QStringLiteral("Caption"), QStringLiteral("60"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_FALSE(CAmReferenceIni().Load(QStringLiteral("/nonexistent/Reference.ini")));
}

// The language is used without any window: Read loads "<name>.lng" beside Reference.ini,
// TranslateTextTable rewrites texts through the reference hints, and SetColumnNames splits a
// caption at '|'.
TEST(Language, WithoutWindowTranslatesTextsAndColumnNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The QFile closes when the lambda returns, so the bytes are on disk before Read opens them;
    // an ASSERT inside returns only from the lambda.
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile f(dir.path() + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("Reference.ini", "\xEF\xBB\xBF[1442]\r\nCaption=Number|Path|Name\r\n[5001]\r\nHint=Files\r\n"
                           "[5002]\r\nHint=\r\n");
    write("Test.lng", "\xEF\xBB\xBFName=Nom\r\nFiles=Fichiers\r\n");
    CAmTextTable texts;
    texts.SetText(5001, QStringLiteral("Files"));
    texts.SetText(5002, QStringLiteral("Directories"));
    texts.SetText(5003, QStringLiteral("not listed"));
    CAmLanguage language;
    // A missing file, a name that climbs out of the folder with "..", and an empty name are all
    // refused.
    EXPECT_FALSE(language.Read(dir.path(), QStringLiteral("Missing")));
    EXPECT_FALSE(language.Read(dir.path(), QStringLiteral("../Test")));
    EXPECT_FALSE(language.Read(dir.path(), QString()));
    ASSERT_TRUE(language.Read(dir.path(), QStringLiteral("Test")));
    language.TranslateTextTable(texts);
    EXPECT_EQ(texts.Text(5001), QStringLiteral("Fichiers"));
    EXPECT_EQ(texts.Text(5002), QStringLiteral("Directories")); // an empty hint keeps the text
    EXPECT_EQ(texts.Text(5003), QStringLiteral("not listed"));  // an id the reference lacks too
    std::vector<CColumnInfo> columns(5);
    for (CColumnInfo& c : columns)
        c.m_strName = QStringLiteral("old");
    // The caption "Number|Path|Name" has three parts: "Name" is translated to "Nom", the others
    // have no entry and stay English, and the two columns beyond the caption are given empty
    // names.
    CAmLanguage::SetColumnNames(columns, language.Caption(CAmLanguage::kColumnListId));
    const QStringList names = {QStringLiteral("Number"), QStringLiteral("Path"), QStringLiteral("Nom"),
                               QString(), QString()};
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(columns[i].m_strName, names.at(static_cast<qsizetype>(i))) << i;
    // An empty caption leaves every column name as it was, so the "Nom" from the previous call
    // survives.
    CAmLanguage::SetColumnNames(columns, QString()); // no caption: the names stay
    EXPECT_EQ(columns[2].m_strName, QStringLiteral("Nom"));
}

} // namespace
