#pragma once

#include <QString>
#include <string>
#include <string_view>

// Lossless conversion between file-name bytes and text: strict UTF-8, and every byte that is not part
// of a valid UTF-8 sequence maps to the lone surrogate U+DC00+byte (0x80..0xFF), and back on encoding.
QString DecodeFileName(std::string_view bytes);
std::string EncodeFileName(const QString& name);

// For text written to listings: lone surrogates become U+FFFD.
QString ReplaceLoneSurrogates(const QString& text);
