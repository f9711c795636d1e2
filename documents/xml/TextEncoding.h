#pragma once

#include <optional>
#include <string>
#include <string_view>

// Eight-bit text in a named character set as UTF-8, with U+FFFD for bytes the set cannot map. None when
// the name is unknown. "UTF-8" (any case or spelling ICU knows) passes invalid sequences as U+FFFD too.
std::optional<std::string> CharsetToUtf8(std::string_view bytes, std::string_view charset);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Text of no declared character set: the bytes when they are valid UTF-8, else Windows-1252.
std::string AnsiToUtf8(std::string_view bytes);

// The encoding named by an XML declaration at the start of the bytes (after a UTF-8 byte-order mark),
// or empty when there is no declaration or it names none.
std::string XmlDeclaredEncoding(std::string_view bytes);

// The UTF-16 encoding of XML bytes, "UTF-16LE" or "UTF-16BE": told by a byte-order mark, or without one
// by a first "<?" (an XML declaration, an XMP packet header) in UTF-16 code units. Null for any other
// bytes, which are not UTF-16 (a document without either must be UTF-8).
const char* XmlUtf16Encoding(std::string_view bytes);

// XML bytes that are not UTF-16 (XmlUtf16Encoding: the parser reads that itself) as UTF-8: a UTF-8
// byte-order mark decides first, then the encoding of the XML declaration; without either, or with a
// name that is unknown, the text is taken as AnsiToUtf8 takes it.
std::string XmlBytesToUtf8(std::string_view bytes);
