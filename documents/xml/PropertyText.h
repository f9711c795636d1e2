#pragma once

#include "model/DocumentProperties.h"

#include <QString>

// The leading decimal number of a text (leading blanks and a sign allowed, 0 without digits, held at
// the int32 range) as a present value; an empty text gives 0 without the present flag. True when present.
bool TextToInt(const QString& text, OptionalInt32& target);

// An ISO 8601 duration ("P1DT2H3M4.5S") as whole seconds, years counted as 365 days and months as 30,
// held at the int32 range. A fraction ends its component ("PT1.5S" is 1 second). Empty text: 0 and
// false; a text not starting with "P": false and seconds left as they were.
bool ParseIsoDuration(const QString& text, int32_t& seconds);
