/*
 * Brings document bytes to UTF-8 for XML parsing. ICU converts from named character sets, a
 * hand-written check decides whether undeclared text is already UTF-8, and the XML helpers read a
 * byte-order mark or the declaration's encoding to pick the set. XmlBytesToUtf8 ties these
 * together: a UTF-8 BOM decides first, then the declared name, and otherwise AnsiToUtf8 takes the
 * text as UTF-8 or else as Windows-1252. UTF-16 is only recognised here, by XmlUtf16Encoding; it
 * is not converted.
 */
#include "documents/xml/TextEncoding.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

namespace {

// ConverterPtr closes each ICU converter on every return path, the early failures included.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::optional<std::string> CharsetToUtf8(std::string_view bytes, std::string_view charset) {
    const std::string name(charset);
    UErrorCode status = U_ZERO_ERROR;
    // ucnv_open can succeed with a warning status; U_FAILURE counts only errors.
    ConverterPtr source(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !source)
        return std::nullopt;
    status = U_ZERO_ERROR;
    ConverterPtr utf8(ucnv_open("UTF-8", &status));
    if (U_FAILURE(status) || !utf8)
        return std::nullopt;
    // ICU substitutes U+FFFD for unmappable and illegal input by default.
    std::string out;
    // This leaves room for three output bytes per input byte, since a BMP character takes at most
    // three UTF-8 bytes. If the buffer still runs short, ICU reports an overflow error and None is
    // returned.
    out.resize(bytes.size() * 3 + 16);
    char* target = out.data();
    const char* input = bytes.data();
    status = U_ZERO_ERROR;
    // Reset clears the converter state beforehand, and flush marks this as all of the input, so a
    // trailing partial sequence is dealt with now.
    ucnv_convertEx(utf8.get(), source.get(), &target, out.data() + out.size(), &input,
                   bytes.data() + bytes.size(), nullptr, nullptr, nullptr, nullptr, true, true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Cuts the buffer down to the bytes actually written.
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint32_t code = 0;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up would
        // exceed U+10FFFF, so both fall to the else branch.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the bytes fails.
        if (n - i < static_cast<size_t>(length))
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, UTF-16 surrogates and code points above
        // U+10FFFF. For example, E0 80 80 decodes to 0, which is below 0x800, so it fails.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

// Pure ASCII is valid UTF-8 and comes back unchanged.
std::string AnsiToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    if (auto text = CharsetToUtf8(bytes, "windows-1252"))
        return *text;
    // If ICU cannot open windows-1252, the raw bytes are returned.
    return std::string(bytes);
}

std::string XmlDeclaredEncoding(std::string_view bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (!StartsWith(bytes, "<?xml"))
        return {};
    const size_t end = bytes.find("?>");
    // Without a closing "?>", the declaration is taken as empty, so no encoding is found.
    const std::string_view declaration = bytes.substr(0, end == std::string_view::npos ? 0 : end);
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return {};
    // Skips the 8 letters of "encoding", then any mix of blanks and "=".
    size_t i = key + 8;
    while (i < declaration.size() &&
           (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' ||
            declaration[i] == '\n' || declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i];
    const size_t close = declaration.find(quote, i + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(declaration.substr(i + 1, close - i - 1));
}

const char* XmlUtf16Encoding(std::string_view bytes) {
    using namespace std::string_view_literals;
    // The second prefix of each pair is "<?" in UTF-16 code units without a BOM. The sv literals
    // keep their NUL bytes, which a plain char literal would end at.
    if (StartsWith(bytes, "\xFF\xFE"sv) || StartsWith(bytes, "<\0?\0"sv))
        return "UTF-16LE";
    if (StartsWith(bytes, "\xFE\xFF"sv) || StartsWith(bytes, "\0<\0?"sv))
        return "UTF-16BE";
    return nullptr;
}

std::string XmlBytesToUtf8(std::string_view bytes) {
    // The BOM is stripped before converting; a failed conversion yields an empty string rather
    // than a fallback.
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        return CharsetToUtf8(bytes.substr(3), "UTF-8").value_or(std::string());
    std::string name = XmlDeclaredEncoding(bytes);
    // Lower-cased so that "UTF-8" and "Utf8" match the tests below; ICU then receives the lowered
    // name.
    std::transform(name.begin(), name.end(), name.begin(), LowerAscii);
    // For example, a declared "ISO-8859-1" goes through ICU, while a name ICU does not know falls
    // through to AnsiToUtf8.
    if (!name.empty() && name != "utf-8" && name != "utf8") {
        if (auto text = CharsetToUtf8(bytes, name))
            return *text;
    }
    // Declared UTF-8 goes through ICU, so invalid sequences become U+FFFD rather than being
    // re-read as Windows-1252.
    if (name == "utf-8" || name == "utf8")
        return CharsetToUtf8(bytes, "UTF-8").value_or(std::string());
    return AnsiToUtf8(bytes);
}
