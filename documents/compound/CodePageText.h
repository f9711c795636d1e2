#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Eight-bit text in a Windows code page, as UTF-16. Code page 0 (none given) or one that has no converter
// here is read as UTF-8 when the bytes are valid UTF-8, else as Windows-1252; 1200 and 1201 are UTF-16
// little- and big-endian. Bytes that do not convert become replacement characters: the conversion never
// fails.
QString CodePageToText(const char* bytes, size_t size, uint16_t codePage);
