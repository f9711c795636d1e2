#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The bytes of a PDF string as text: big-endian UTF-16 after the marker FE FF, else UTF-8 when the
// bytes are valid UTF-8, else Windows-1252. The text ends at the first NUL.
QString DecodePdfStringBytes(const QByteArray& bytes);

// The decimal value at the start of a text, read as C's atoi reads it (leading blanks, a sign, then
// digits up to the first other character), held at the int64 range; 0 when no digit comes first.
int64_t PdfDecimal(const QString& text);

// The number before the first blank of a reference text ("12 0 R" gives 12); -1 when it is none.
int64_t PdfObjectNumber(const QString& reference);
