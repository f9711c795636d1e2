/*
 * Reads the Windows version resource of a file into display texts, and names Windows language ids.
 * ReadVersionInfo tries string tables in a fixed order of language and code page keys, takes each
 * value from the first table that has it, and lets the fixed numeric versions override the string
 * versions when they are non-zero. WindowsLanguageName gives the name of the first table found.
 */
#include "engine/properties/VersionInfoReader.h"

#include "documents/PeVersionReader.h"

#include <QLocale>
#include <QStringList>

namespace {

QString VersionText(uint32_t ms, uint32_t ls) {
    return QString::asprintf("%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

} // namespace

// Searches a fixed table one entry at a time; 0 has its own text and any id not in the table gives
// an empty string.
QString WindowsLanguageName(uint16_t languageId) {
    if (languageId == 0)
        return QStringLiteral("Language Neutral");
    struct Entry {
        uint16_t id;
        QLocale::Language language;
        QLocale::Territory territory;
    };
    static constexpr Entry kEntries[] = {
        {0x0401, QLocale::Arabic, QLocale::SaudiArabia},
        {0x0402, QLocale::Bulgarian, QLocale::Bulgaria},
        {0x0403, QLocale::Catalan, QLocale::Spain},
        {0x0404, QLocale::Chinese, QLocale::Taiwan},
        {0x0405, QLocale::Czech, QLocale::CzechRepublic},
        {0x0406, QLocale::Danish, QLocale::Denmark},
        {0x0407, QLocale::German, QLocale::Germany},
        {0x0408, QLocale::Greek, QLocale::Greece},
        {0x0409, QLocale::English, QLocale::UnitedStates},
        {0x040A, QLocale::Spanish, QLocale::Spain},
        {0x040B, QLocale::Finnish, QLocale::Finland},
        {0x040C, QLocale::French, QLocale::France},
        {0x040D, QLocale::Hebrew, QLocale::Israel},
        {0x040E, QLocale::Hungarian, QLocale::Hungary},
        {0x040F, QLocale::Icelandic, QLocale::Iceland},
        {0x0410, QLocale::Italian, QLocale::Italy},
        {0x0411, QLocale::Japanese, QLocale::Japan},
        {0x0412, QLocale::Korean, QLocale::SouthKorea},
        {0x0413, QLocale::Dutch, QLocale::Netherlands},
        {0x0414, QLocale::NorwegianBokmal, QLocale::Norway},
        {0x0415, QLocale::Polish, QLocale::Poland},
        {0x0416, QLocale::Portuguese, QLocale::Brazil},
        {0x0418, QLocale::Romanian, QLocale::Romania},
        {0x0419, QLocale::Russian, QLocale::Russia},
        {0x041A, QLocale::Croatian, QLocale::Croatia},
        {0x041B, QLocale::Slovak, QLocale::Slovakia},
        {0x041D, QLocale::Swedish, QLocale::Sweden},
        {0x041E, QLocale::Thai, QLocale::Thailand},
        {0x041F, QLocale::Turkish, QLocale::Turkey},
        {0x0422, QLocale::Ukrainian, QLocale::Ukraine},
        {0x0424, QLocale::Slovenian, QLocale::Slovenia},
        {0x0425, QLocale::Estonian, QLocale::Estonia},
        {0x0426, QLocale::Latvian, QLocale::Latvia},
        {0x0427, QLocale::Lithuanian, QLocale::Lithuania},
        {0x042A, QLocale::Vietnamese, QLocale::Vietnam},
        {0x0804, QLocale::Chinese, QLocale::China},
        {0x0807, QLocale::German, QLocale::Switzerland},
        {0x0809, QLocale::English, QLocale::UnitedKingdom},
        {0x080A, QLocale::Spanish, QLocale::Mexico},
        {0x080C, QLocale::French, QLocale::Belgium},
        {0x0810, QLocale::Italian, QLocale::Switzerland},
        {0x0813, QLocale::Dutch, QLocale::Belgium},
        {0x0816, QLocale::Portuguese, QLocale::Portugal},
        {0x0C07, QLocale::German, QLocale::Austria},
        {0x0C09, QLocale::English, QLocale::Australia},
        {0x0C0A, QLocale::Spanish, QLocale::Spain},
        {0x0C0C, QLocale::French, QLocale::Canada},
        {0x1009, QLocale::English, QLocale::Canada},
    };
    for (const Entry& e : kEntries)
        if (e.id == languageId)
            return QLocale::languageToString(e.language) + QLatin1String(" (") +
                   QLocale::territoryToString(e.territory) + QLatin1Char(')');
    return {};
}

void ReadVersionInfo(const QString& path, VersionTexts& texts) {
    // Only the two version texts are cleared, so a file without a resource, or without a value,
    // leaves the other fields as the caller passed them.
    texts.fileVersion.clear();
    texts.productVersion.clear();
    CAmPeVersionReader reader;
    if (!reader.Load(path))
        return;
    const bool fixed = reader.HasFixedInfo();
    const CAmPeVersionReader::FixedInfo& info = reader.Fixed();
    // A fixed version of all zeros counts as absent, so the string table's text is searched for
    // and kept instead.
    const bool fixedFileVersion = fixed && (info.fileVersionMS != 0 || info.fileVersionLS != 0);
    const bool fixedProductVersion = fixed && (info.productVersionMS != 0 || info.productVersionLS != 0);

    // Keys are tried in this order: "040904E4" first, then the file's own translations, then two
    // more fallbacks. A key that appears twice costs only a repeated lookup, because values
    // already found are no longer wanted.
    QStringList candidates = {QStringLiteral("040904E4")};
    for (const QString& pair : reader.Translations())
        candidates << pair;
    candidates << QStringLiteral("040904B0") << QStringLiteral("04090000");

    struct Value {
        const char* key;
        QString* target;
        bool wanted;
    };
    // The wanted flag starts false for a version that the fixed info supplies, and it is cleared
    // on the first hit, so an earlier table wins over a later one.
    Value values[] = {
        {"FileVersion", &texts.fileVersion, !fixedFileVersion},
        {"ProductVersion", &texts.productVersion, !fixedProductVersion},
        {"ProductName", &texts.productName, true},
        {"FileDescription", &texts.fileDescription, true},
        {"LegalCopyright", &texts.legalCopyright, true},
        {"CompanyName", &texts.companyName, true},
        {"Comments", &texts.comments, true},
    };
    // The language comes from the first key that has a table; "040904E4" gives 0x0409, which is
    // "English (United States)". When no table exists, the language text is left unchanged.
    bool languageTaken = false;
    for (const QString& candidate : candidates) {
        if (!languageTaken && reader.HasStringTable(candidate)) {
            // The language of the first table the file has.
            bool ok = false;
            const uint16_t id = static_cast<uint16_t>(candidate.left(4).toUInt(&ok, 16));
            if (ok)
                texts.language = WindowsLanguageName(id);
            languageTaken = true;
        }
        for (Value& v : values) {
            QString text;
            if (v.wanted && reader.QueryString(candidate, QLatin1String(v.key), text)) {
                *v.target = text;
                v.wanted = false;
            }
        }
    }
    // Runs after the table loop, so a non-zero fixed version overwrites any text.
    if (fixedFileVersion)
        texts.fileVersion = VersionText(info.fileVersionMS, info.fileVersionLS);
    if (fixedProductVersion)
        texts.productVersion = VersionText(info.productVersionMS, info.productVersionLS);
}
