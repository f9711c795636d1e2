#pragma once

#include <QString>

#include <cstddef>

// Eight-bit text found inside a media file: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
// The text ends at the first NUL byte, if any, within size.
QString DecodeAnsiText(const char* data, size_t size);
