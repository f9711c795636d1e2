/*
 * Converts 8-bit text in a code page to UTF-16 through ICU. CodePageToText decodes code pages 1200
 * and 1201 by hand. Any other code page is mapped to an ICU converter name by ConverterName, which
 * probes candidate names once per code page and caches the result. OpenConverter then opens a
 * fresh converter for that name, and Convert runs the conversion. Code page 0, or one with no
 * converter, goes to AnsiText, which tries strict UTF-8, then Windows-1252, then Latin-1.
 */
#include "documents/compound/CodePageText.h"

#include <unicode/ucnv.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Names of the converters for the code pages whose name is not windows-N, cpN or ibm-N.
struct CodePageName {
    uint16_t codePage;
    const char* name;
};

// The rows for a code page are tried in table order, before the numbered forms. Two code pages may
// share a name, as 20932 and 51932 do here.
const CodePageName kNamedCodePages[] = {
    {65001, "UTF-8"},      {65000, "UTF-7"},       {20127, "US-ASCII"},    {10000, "macintosh"},
    {20866, "KOI8-R"},     {21866, "KOI8-U"},      {20932, "EUC-JP"},      {51932, "EUC-JP"},
    {51949, "EUC-KR"},     {54936, "GB18030"},     {52936, "HZ-GB-2312"},  {50220, "ISO-2022-JP"},
    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {932, "windows-31j"},
    {936, "windows-936"},  {949, "windows-949"},   {950, "windows-950"},
};

// Deleter that lets a unique_ptr close the converter on every return path.
struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// The converter name of a code page, looked up once per code page ("" when ICU has none).
std::string ConverterName(uint16_t codePage) {
    // The cache is shared by all callers, so the lock is held for the whole lookup, probing
    // included. This means each code page is probed only once.
    static std::mutex mutex;
    static std::unordered_map<uint16_t, std::string> names;
    std::lock_guard lock(mutex);
    const auto known = names.find(codePage);
    if (known != names.end())
        return known->second;
    std::vector<std::string> candidates;
    for (const CodePageName& row : kNamedCodePages)
        if (row.codePage == codePage)
            candidates.emplace_back(row.name);
    const std::string number = std::to_string(codePage);
    candidates.push_back("windows-" + number);
    candidates.push_back("cp" + number);
    candidates.push_back("ibm-" + number);
    std::string found;
    // Each candidate is opened only to test its name. A name counts only when ucnv_open returned a
    // converter and left a success status.
    for (const std::string& name : candidates) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name.c_str(), &status);
        if (converter)
            ucnv_close(converter);
        if (U_SUCCESS(status) && converter) {
            found = name;
            break;
        }
    }
    // A failed lookup is cached as an empty name too, so an unknown code page is not probed again.
    names.emplace(codePage, found);
    return found;
}

// Only the name is cached. Each call opens its own converter, which the returned pointer owns.
Converter OpenConverter(uint16_t codePage) {
    const std::string name = ConverterName(codePage);
    if (name.empty())
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    // A converter returned together with a failure status is closed here, and no converter is
    // returned.
    if (U_FAILURE(status)) {
        if (converter)
            ucnv_close(converter);
        return nullptr;
    }
    return Converter(converter);
}

QString Convert(UConverter* converter, const char* bytes, size_t size) {
    if (size == 0)
        return QString();
    // The default callback substitutes U+FFFD for bytes that do not convert.
    std::vector<UChar> target(size * 2 + 4);
    // The buffer allows two UTF-16 units per input byte plus slack; 10 bytes give 24 units. An
    // overflow or any other failure yields one replacement character per input byte instead.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, target.data(), static_cast<int32_t>(target.size()), bytes,
                                         static_cast<int32_t>(size), &status);
    if (U_FAILURE(status))
        return QString(size, QChar::ReplacementCharacter);
    // length counts the units written, without any terminator.
    return QString(reinterpret_cast<const QChar*>(target.data()), length);
}

// The STOP callback makes any invalid or truncated sequence set a failure status, so success means
// the whole input is UTF-8. Empty input converts without error and counts as valid.
bool IsValidUtf8(const char* bytes, size_t size) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status))
        return false;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> target(size * 2 + 4);
    ucnv_toUChars(converter, target.data(), static_cast<int32_t>(target.size()), bytes,
                  static_cast<int32_t>(size), &status);
    ucnv_close(converter);
    return U_SUCCESS(status);
}

// Pure ASCII passes the UTF-8 test and decodes the same either way. Latin-1 is the last resort
// when no 1252 converter opens.
QString AnsiText(const char* bytes, size_t size) {
    if (IsValidUtf8(bytes, size))
        return QString::fromUtf8(bytes, static_cast<qsizetype>(size));
    Converter converter = OpenConverter(1252);
    return converter ? Convert(converter.get(), bytes, size) : QString::fromLatin1(bytes, qsizetype(size));
}

} // namespace

QString CodePageToText(const char* bytes, size_t size, uint16_t codePage) {
    // Byte order is picked by index. For the bytes 41 00, code page 1200 gives lo 0x41 and hi 0,
    // which is 'A'. Code page 1201 gives U+4100. Code units are copied unchanged.
    if (codePage == 1200 || codePage == 1201) {
        QString text;
        text.reserve(static_cast<qsizetype>(size / 2));
        for (size_t i = 0; i + 1 < size; i += 2) {
            const auto lo = static_cast<uint8_t>(bytes[codePage == 1200 ? i : i + 1]);
            const auto hi = static_cast<uint8_t>(bytes[codePage == 1200 ? i + 1 : i]);
            text.append(QChar(static_cast<char16_t>(lo | (hi << 8))));
        }
        // A trailing odd byte becomes one replacement character.
        if (size % 2)
            text.append(QChar::ReplacementCharacter);
        return text;
    }
    // A missing code page and an unknown one both fall back to the same UTF-8-then-1252 rule.
    if (codePage == 0)
        return AnsiText(bytes, size);
    Converter converter = OpenConverter(codePage);
    if (!converter)
        return AnsiText(bytes, size);
    return Convert(converter.get(), bytes, size);
}
