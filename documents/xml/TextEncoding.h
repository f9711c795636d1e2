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

// XML bytes as UTF-8 for a parser that reads UTF-8 only: a byte-order mark decides first (UTF-8,
// UTF-16LE/BE), then the encoding of the XML declaration; without either, or with a name that is
// unknown, the text is taken as AnsiToUtf8 takes it.
std::string XmlBytesToUtf8(std::string_view bytes);
