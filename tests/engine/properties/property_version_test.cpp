/*
 * Builds small PE images in memory with chosen version resources, writes them to temporary files
 * and checks what the version reader extracts from them. One test compares the chosen string table
 * and fixed versions with expected texts, and one compares them with exiftool's output for the
 * same files. One feeds files that are not PE images. The last corrupts a good image by cutting
 * prefixes, overwriting single fields and changing random bytes, and the reader must reject it or
 * read it only partly. BuildPe reports in a PeLayout where its headers, sections, resource tree
 * and version block lie, and the corruption cases use these as offsets.
 */
#include "documents/PeVersionReader.h"
#include "engine/properties/VersionInfoReader.h"
#include "tests/engine/properties/pe_builder_helpers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

// Writes the bytes to a file in the temporary folder, replacing any file of the same name. A
// failed open is recorded as a non-fatal test failure, and the path is still returned. The file is
// closed when f is destroyed on return, so the caller reads the complete content.
QString WriteTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

const std::vector<std::pair<QString, QString>> kFullTable = {
    {"CompanyName", "Ambrelon Test Makers"}, {"FileDescription", "A test program"},
    {"FileVersion", "1.2.3.4 beta"},         {"InternalName", "test"},
    {"LegalCopyright", "(c) nobody"},        {"ProductName", "Test Product"},
    {"ProductVersion", "5.6 gamma"},         {"Comments", "Made by the tests"}};

} // namespace

TEST(VersionInfo, ChoosesTablesAndFixedVersionsAsTheSystemDoes) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        PeRecipe recipe;
        VersionTexts expected;
    };
    PeRecipe onlyB0;
    onlyB0.fileVersion = {1, 2, 3, 4};
    onlyB0.productVersion = {5, 6, 0, 0};
    onlyB0.tables = {{"040904B0", kFullTable}};
    PeRecipe zeroFixed = onlyB0;
    zeroFixed.fileVersion = {0, 0, 0, 0};
    zeroFixed.productVersion = {0, 0, 0, 0};
    // Drops the fixed part entirely and switches to the PE32+ header. The expected texts equal
    // those of the zero-fixed case.
    PeRecipe noFixed = zeroFixed;
    noFixed.withFixed = false;
    noFixed.pe32plus = true;
    // The translation list names only German 0407/04B0, so that table is read first and
    // ProductName stays German. The expected CompanyName "Firma" comes from 04090000, which shows
    // that fields missing from the first table are taken from the next one.
    PeRecipe translated;
    translated.tables = {{"040704B0", {{"ProductName", "Deutsches Produkt"}, {"FileVersion", "7.0"}}},
                         {"04090000", {{"ProductName", "English product"}, {"CompanyName", "Firma"}}}};
    translated.translations = {{0x0407, 0x04B0}};
    // Two US English tables, one named in lower case. The expected values take ProductName and
    // FileVersion from 040904E4, and Comments, present only in 040904b0, from that table.
    PeRecipe preferred;
    preferred.tables = {{"040904b0", {{"ProductName", "from B0"}, {"Comments", "only here"}}},
                        {"040904E4", {{"ProductName", "from E4"}, {"FileVersion", "2.0"}}}};
    const Case cases[] = {
        {"fixed version wins over the only table's text",
         onlyB0,
         {"1.2.3.4", "5.6.0.0", "Test Product", "Made by the tests", "Ambrelon Test Makers", "A test program",
          "(c) nobody", "English (United States)"}},
        {"a zero fixed version leaves the text",
         zeroFixed,
         {"1.2.3.4 beta", "5.6 gamma", "Test Product", "Made by the tests", "Ambrelon Test Makers",
          "A test program", "(c) nobody", "English (United States)"}},
        {"no fixed part, PE32+",
         noFixed,
         {"1.2.3.4 beta", "5.6 gamma", "Test Product", "Made by the tests", "Ambrelon Test Makers",
          "A test program", "(c) nobody", "English (United States)"}},
        {"translation table first, then 04090000",
         translated,
         {"7.0", "", "Deutsches Produkt", "", "Firma", "", "", "German (Germany)"}},
        {"040904E4 before 040904B0, names case-insensitive",
         preferred,
         {"2.0", "", "from E4", "only here", "", "", "", "English (United States)"}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file name.
        const QString path = WriteTemp(dir, "v.exe", BuildPe(c.recipe));
        VersionTexts t;
        ReadVersionInfo(path, t);
        const VersionTexts& e = c.expected;
        EXPECT_EQ(t.fileVersion, e.fileVersion) << c.name;
        EXPECT_EQ(t.productVersion, e.productVersion) << c.name;
        EXPECT_EQ(t.productName, e.productName) << c.name;
        EXPECT_EQ(t.comments, e.comments) << c.name;
        EXPECT_EQ(t.companyName, e.companyName) << c.name;
        EXPECT_EQ(t.fileDescription, e.fileDescription) << c.name;
        EXPECT_EQ(t.legalCopyright, e.legalCopyright) << c.name;
        EXPECT_EQ(t.language, e.language) << c.name;
    }
}

// exiftool, which nobody here wrote, reads the same texts from the generated files.
TEST(VersionInfo, AgreesWithExiftool) {
    // QProcess::execute returns non-zero, including when the program cannot be started, so a
    // missing exiftool skips the test.
    if (QProcess::execute("exiftool", {"-ver"}) != 0)
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    PeRecipe recipe;
    recipe.fileVersion = {10, 0, 19041, 1};
    // A zero fixed product version makes the reader use the text, as the last check notes. The
    // fixed file version 10.0.19041.1 is compared with exiftool's FileVersionNumber.
    recipe.productVersion = {0, 0, 0, 0};
    recipe.tables = {{"040904B0", kFullTable}};
    recipe.translations = {{0x0409, 0x04B0}};
    for (bool plus : {false, true}) {
        recipe.pe32plus = plus;
        const QString path = WriteTemp(dir, plus ? "x64.dll" : "x86.exe", BuildPe(recipe));
        QProcess exif;
        // Three -s options make exiftool print bare values, one line per tag in the order asked;
        // the indices below rely on that order.
        exif.start("exiftool", {"-s", "-s", "-s", "-FileVersionNumber", "-ProductName", "-CompanyName",
                                "-LegalCopyright", "-FileDescription", "-Comments", "-ProductVersion", path});
        ASSERT_TRUE(exif.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(exif.readAllStandardOutput()).trimmed().split('\n');
        // Seven tags are asked, so seven lines must come back; the joined output is shown on
        // failure.
        ASSERT_EQ(lines.size(), 7) << lines.join('|').toStdString();
        VersionTexts t;
        ReadVersionInfo(path, t);
        EXPECT_EQ(t.fileVersion, lines[0].trimmed());
        EXPECT_EQ(t.productName, lines[1].trimmed());
        EXPECT_EQ(t.companyName, lines[2].trimmed());
        EXPECT_EQ(t.legalCopyright, lines[3].trimmed());
        EXPECT_EQ(t.fileDescription, lines[4].trimmed());
        EXPECT_EQ(t.comments, lines[5].trimmed());
        EXPECT_EQ(t.productVersion, lines[6].trimmed()); // the fixed product version is 0: the text
    }
}

TEST(VersionInfo, FilesWithoutAResourceEmptyOnlyTheVersions) {
    QTemporaryDir dir;
    // A 64-bit ELF signature padded with zeros, then plain text, then an empty file. None of them
    // has a PE version resource.
    const QByteArray elf = QByteArray("\x7F"
                                      "ELF\x02\x01\x01",
                                      7) +
                           QByteArray(200, '\0');
    for (const QByteArray& bytes : {elf, QByteArray("plain text"), QByteArray()}) {
        const QString path = WriteTemp(dir, "f", bytes);
        // The preset fields show that the reader clears only the two version texts and leaves
        // productName as it was.
        VersionTexts t{"old", "old", "kept", "", "", "", "", ""};
        ReadVersionInfo(path, t);
        EXPECT_TRUE(t.fileVersion.isEmpty());
        EXPECT_TRUE(t.productVersion.isEmpty());
        EXPECT_EQ(t.productName, "kept");
    }
}

// Truncated and crafted files give no version, or a partial one, and never a read outside the file.
TEST(PeVersionReader, SurvivesTruncatedAndCraftedFiles) {
    PeRecipe recipe;
    recipe.fileVersion = {1, 2, 3, 4};
    recipe.tables = {{"040904B0", kFullTable}};
    recipe.translations = {{0x0409, 0x04B0}};
    PeLayout layout;
    const QByteArray good = BuildPe(recipe, &layout);
    CAmPeVersionReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(good));
    QString text;
    // Table and key names are matched regardless of case.
    ASSERT_TRUE(reader.QueryString("040904b0", "productname", text));
    EXPECT_EQ(text, "Test Product");

    // Every prefix of the file: the version block is found only once the file holds it whole.
    const qsizetype blockEnd = qsizetype(layout.versionBlock) + 16;
    for (qsizetype n = 0; n < good.size(); ++n) {
        const bool loaded = reader.LoadFromBytes(good.left(n));
        if (n < blockEnd) {
            EXPECT_FALSE(loaded) << n;
        }
    }

    struct Craft {
        const char* name;
        size_t offset;
        uint32_t value;
        bool wide;
        bool loads; // whether a (partial) version block is still found
    };
    // Each craft overwrites one header field of the good image, and loads says whether
    // LoadFromBytes still succeeds. For example, a raw section size of 0xFFFFFFFF still loads,
    // while a data entry size of 0xFFFFFFFF does not.
    const Craft crafts[] = {
        {"PE header far beyond the end", 0x3C, 0xFFFFFFF0u, true, false},
        {"too many sections", layout.peHeader + 6, 0xFFFF, false, false},
        {"optional header larger than the file", layout.peHeader + 20, 0xFFFF, false, false},
        {"section data beyond the end", layout.sectionTable + 20, 0x7FFFFFF0u, true, false},
        {"section raw size beyond the end", layout.sectionTable + 16, 0xFFFFFFFFu, true, true},
        {"resource directory with 65535 entries", layout.resourceStart + 14, 0xFFFF, false, true},
        {"subdirectory offset outside the tree", layout.resourceStart + 20, 0x8FFFFFF0u, true, false},
        {"type directory points at itself", layout.resourceStart + 20, 0x80000000u, true, false},
        {"data entry RVA outside every section", layout.dataEntry, 0x7FFFFFF0u, true, false},
        {"data entry size 4 GiB", layout.dataEntry + 4, 0xFFFFFFFFu, true, false},
        {"version block of length 0", layout.versionBlock, 0, false, false},
        {"version block longer than its data", layout.versionBlock, 0xFFFF, false, false},
        {"fixed part longer than the block", layout.versionBlock + 2, 0xFFFF, false, true},
    };
    for (const Craft& c : crafts) {
        QByteArray bad = good;
        // wide selects a 32-bit write; otherwise the value is cut to 16 bits.
        if (c.wide)
            PutU32(bad, c.offset, c.value);
        else
            PutU16(bad, c.offset, uint16_t(c.value));
        EXPECT_EQ(reader.LoadFromBytes(bad), c.loads) << c.name;
        QTemporaryDir dir;
        VersionTexts t;
        // The same bytes also go through the file-based reader. When the loader rejects them,
        // neither a file version nor a product name may appear.
        ReadVersionInfo(WriteTemp(dir, "bad.exe", bad), t);
        if (!c.loads) {
            EXPECT_TRUE(t.fileVersion.isEmpty() && t.productName.isEmpty()) << c.name;
        }
    }

    // Random corruption of the headers and the resource area, with a fixed seed.
    std::mt19937 gen(1234);
    for (int i = 0; i < 3000; ++i) {
        QByteArray bad = good;
        // One to eight bytes are replaced per round. Each lands with equal chance in the headers
        // before resourceStart or in the rest of the image from resourceStart on.
        const int flips = 1 + int(gen() % 8);
        for (int f = 0; f < flips; ++f) {
            const bool inHeaders = gen() % 2 == 0;
            const size_t base = inHeaders ? 0 : layout.resourceStart;
            const size_t span = inHeaders ? layout.resourceStart : size_t(good.size()) - layout.resourceStart;
            bad[qsizetype(base + gen() % span)] = char(gen());
        }
        // The load result is ignored; only the following queries are checked, and only for the
        // length of their output.
        reader.LoadFromBytes(bad);
        for (const QString& table : {QStringLiteral("040904B0"), QStringLiteral("040904E4")}) {
            text.clear();
            if (reader.QueryString(table, "ProductName", text)) {
                // A QString holds two bytes per character, so a value taken from the file cannot
                // have more characters than half the file's size.
                EXPECT_LE(text.size(), bad.size() / 2); // a value never reaches beyond the file
            }
        }
    }
}
