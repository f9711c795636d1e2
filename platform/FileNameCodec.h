#pragma once

#include <QString>
#include <string>
#include <string_view>

// Lossless conversion between file-name bytes and text: strict UTF-8, and every byte that is not part
// of a valid UTF-8 sequence maps to the lone surrogate U+DC00+byte (0x80..0xFF), and back on encoding.
QString DecodeFileName(std::string_view bytes);
std::string EncodeFileName(const QString& name);

// Text as listings and messages show it: each byte of a name that is not UTF-8 (U+DC80..U+DCFF) as
// "\x" and two upper-case hex digits ("n\xFF"), any other lone surrogate as U+FFFD; every other character
// as it is. A text without lone surrogates comes back shared, not copied.
QString ShowUndecodableBytes(const QString& text);

// The shown form of the lone surrogate unit, for writers that convert unit by unit.
QString ShownLoneSurrogate(char16_t unit);
