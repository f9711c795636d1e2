#include "writers/odbc/ConnectionStringGuard.h"

#include "model/Globals.h"
#include "writers/odbc/ConnectionString.h"

#include <algorithm>

namespace ConnectionStringGuard {

namespace {

// When a guarded key does no harm.
enum class Harmless {
    Never,
    WhenEmpty,     // a path or options: nothing given, nothing done
    WhenZero,      // a switch read as a number: empty or only zeros
    WhenNoLogBits, // the PostgreSQL driver's abbreviated flags: hex digits without its two log bits
};

struct GuardedKey {
    const char* key;
    Harmless harmless;
    const char* effect; // what the key would do, after "would"
};

// The keys of the driver manager and of the drivers installed with the program (the SQLite and the
// PostgreSQL ODBC drivers) that load code, read further keys from a file or write a file.
const GuardedKey kGuardedKeys[] = {
    // unixODBC's driver manager
    {"FILEDSN", Harmless::Never, "read further keys, a driver among them, from a file"},
    {"SAVEFILE", Harmless::Never, "make the driver manager write a file"},
    {"DMEnvAttr", Harmless::Never, "set driver manager attributes (trace files, translation libraries)"},
    {"DMConnAttr", Harmless::Never, "set driver manager attributes (trace files, translation libraries)"},
    {"DMStmtAttr", Harmless::Never, "set driver manager attributes"},
    // the SQLite ODBC driver
    {"LoadExt", Harmless::WhenEmpty, "load code into the driver"},
    {"Tracefile", Harmless::WhenEmpty, "make the driver write a trace file"},
    // the PostgreSQL ODBC driver, with its abbreviations
    {"Debug", Harmless::WhenZero, "make the driver write a log file"},
    {"B2", Harmless::WhenZero, "make the driver write a log file"},
    {"CommLog", Harmless::WhenZero, "make the driver write a log file"},
    {"B3", Harmless::WhenZero, "make the driver write a log file"},
    {"CX", Harmless::WhenNoLogBits, "make the driver write a log file"},
    {"pqopt", Harmless::WhenEmpty, "hand options to libpq, which can load an OpenSSL engine library"},
    {"D5", Harmless::WhenEmpty, "hand options to libpq, which can load an OpenSSL engine library"},
};

bool IsHexDigits(const QString& text) {
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

// The driver reads "CX" as two hex digits of a count, then hex flags of which only a count of 4 or more
// reads the log bits (1 << 10 and 1 << 11); anything it would not read cleanly is taken as harmful.
bool AbbreviatedFlagsAreHarmless(const QString& value) {
    if (!IsHexDigits(value))
        return false;
    if (value.size() < 2)
        return true;
    const QString flags = value.mid(2);
    if (value.left(2).toUInt(nullptr, 16) < 4)
        return true;
    if (flags.isEmpty() || flags.size() > 8)
        return false;
    return (flags.toUInt(nullptr, 16) & ((1u << 10) | (1u << 11))) == 0;
}

bool IsHarmless(Harmless harmless, const QString& value) {
    switch (harmless) {
    case Harmless::Never:
        return false;
    case Harmless::WhenEmpty:
        return value.isEmpty();
    case Harmless::WhenZero: {
        const QString number = value.trimmed();
        return std::all_of(number.begin(), number.end(), [](QChar c) { return c == u'0'; });
    }
    case Harmless::WhenNoLogBits:
        return AbbreviatedFlagsAreHarmless(value);
    }
    return false;
}

bool Is(const QString& key, const char* name) {
    return key.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A driver's name as a reader reads it: the driver manager looks the value up as it is; a reader that splits
// at every ";" keeps the blanks and braces around it.
QString DriverRefusal(const QString& value, CAmConnectionString::Reading reading, bool lowBytes,
                      const DriverLookup& isRegistered) {
    if (value.contains(u'/'))
        return QStringLiteral("the driver is given as a library path");
    QString name = value;
    if (reading == CAmConnectionString::Reading::EverySemicolon) {
        name = name.trimmed();
        if (name.size() >= 2 && name.startsWith(u'{') && name.endsWith(u'}'))
            name = name.mid(1, name.size() - 2);
    }
    // The narrow string reaches the driver manager as UTF-8, the wide one as the low bytes of its characters.
    if (!name.isEmpty() && isRegistered(lowBytes ? name.toLatin1() : name.toUtf8()))
        return QString();
    return Said(IDS_ODBC_DRIVER_NOT_REGISTERED).arg(name);
}

// The text as unixODBC's driver manager reads a wide connection string: the low byte of each character.
QString LowBytes(const QString& text) {
    QString bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = QChar(text[i].unicode() & 0xFF);
    return bytes;
}

QString CodePoint(char32_t c) {
    return QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

// The first character that would not reach the driver as written, and why; empty when there is none.
QString CharacterRefusal(const QString& text, DriverPassage passage) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (passage == DriverPassage::Unknown) {
                const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
                return Said(IDS_ODBC_CHARACTER_UNKNOWN_DRIVER).arg(text.mid(i, 2), CodePoint(code));
            }
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return Said(IDS_ODBC_CHARACTER_LONE_SURROGATE).arg(CodePoint(c.unicode()));
        if (c.unicode() > 0x7F && passage == DriverPassage::Unknown)
            return Said(IDS_ODBC_CHARACTER_UNKNOWN_DRIVER).arg(QString(c), CodePoint(c.unicode()));
    }
    return QString();
}

} // namespace

QString Said(uint32_t textId) {
    const QString text = Globals().Text(textId);
    return text.isEmpty() ? CAmTextTable::BuiltInText(textId) : text;
}

QString Refusal(const QString& text, const DriverLookup& isRegistered, DriverPassage passage) {
    using Reading = CAmConnectionString::Reading;
    // Judged only when every reader gets all of it.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > kLongestConnectionString)
        return Said(IDS_ODBC_STRING_TOO_LONG).arg(bytes).arg(kLongestConnectionString);
    if (text.contains(QChar(0)))
        return Said(IDS_ODBC_STRING_HOLDS_NUL);
    // The narrow passage hands the driver manager and the driver the same UTF-8 bytes, read as the text
    // is; the wide one lets the driver manager read the low byte of each character besides.
    QStringList forms{text};
    if (passage != DriverPassage::Narrow)
        forms << LowBytes(text);
    for (qsizetype f = 0; f < forms.size(); ++f) {
        const QString& form = forms[f];
        for (const Reading reading : {Reading::DriverManager, Reading::EverySemicolon}) {
            for (const CAmConnectionString::Pair& pair : CAmConnectionString::Pairs(form, reading)) {
                if (Is(pair.key, "DRIVER")) {
                    const QString why = DriverRefusal(pair.value, reading, f > 0, isRegistered);
                    if (!why.isEmpty())
                        return why;
                    continue;
                }
                for (const GuardedKey& guarded : kGuardedKeys)
                    if (Is(pair.key, guarded.key) && !IsHarmless(guarded.harmless, pair.value))
                        return QStringLiteral("the key \"%1\" would %2")
                            .arg(pair.key.trimmed(), QLatin1String(guarded.effect));
            }
        }
    }
    // A driver's name the driver manager would not find is said before the characters that its unknown
    // passage would not carry.
    const QString character = CharacterRefusal(text, passage);
    if (!character.isEmpty())
        return character;
    // The driver manager connects through the data source or driver it reads first, and assumes no
    // default when there is none; reading the low bytes, it must find the one the text names.
    const CAmConnectionString::Target target = CAmConnectionString::ManagerTarget(text);
    if (target.kind == CAmConnectionString::Target::Kind::None)
        return Said(IDS_ODBC_NO_DATA_SOURCE_OR_DRIVER);
    if (forms.size() > 1 && CAmConnectionString::ManagerTarget(forms[1]) != target)
        return Said(IDS_ODBC_LOW_BYTES_NAME_ANOTHER);
    return QString();
}

} // namespace ConnectionStringGuard
