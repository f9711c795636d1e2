#pragma once

#include <QString>

#include <cstdint>

// Text of the video-format column for a four-character code (first character in the low byte): the
// name from the FourCC table followed by the code in brackets, the code alone when the table has no
// name, or the name alone for a code that is not printable. Letters are looked up in upper case.
QString GetFourCCName(uint32_t code);

// Name of a WAVE audio format tag from the TwoCC table; empty when the tag has none.
QString GetTwoCCName(uint16_t tag);
