#pragma once

#include "platform/MorFile.h"

#include <QString>
#include <cstdint>

// One EBML variable-length number at the file's position: its length is the position of the first set bit
// of the first byte (eight bytes at most). Sizes drop that marker bit, ids keep it.
bool ReadEbmlVint(CMorFile& file, uint64_t& value, bool stripMarker);

// A big-endian number of 1 to 8 bytes.
bool ReadEbmlUnsigned(CMorFile& file, uint64_t size, uint64_t& value);

// The longest text the readers take; a longer element is passed over.
inline constexpr uint64_t kMaxEbmlText = 4095;
// A UTF-8 text of size bytes, cut at its first zero character; false for more than kMaxEbmlText bytes.
bool ReadEbmlUtf8(CMorFile& file, uint64_t size, QString& text);
