#pragma once

#include <QString>

#include <cstdint>

// The decimal integer at the start of a text (leading blanks and a sign allowed), saturated to 32 bits;
// 0 when the text starts with no number.
int32_t IntegerAtStart(const QString& text);
// The decimal real number at the start of a text, read the same way; 0 when there is none.
double RealAtStart(const QString& text);

// Conversions of a real number that saturate at the ends of the target range; NaN gives 0.
int32_t SaturateToInt32(double value);
int64_t SaturateToInt64(double value);
uint32_t SaturateToUInt32(double value);
int32_t SaturateToInt32(int64_t value);
int32_t SaturateToInt32(uint64_t value);

// Six decimals, a point as the decimal separator, whatever the locale and however large the number.
QString FixedText(double value);
