#pragma once

#include "platform/MorFile.h"

#include <QString>
#include <cstdint>
#include <functional>

// One EBML variable-length number at the file's position: its length is the position of the first set bit
// of the first byte (eight bytes at most). Sizes drop that marker bit, ids keep it.
bool ReadEbmlVint(CMorFile& file, uint64_t& value, bool stripMarker);

// A big-endian number of 1 to 8 bytes.
bool ReadEbmlUnsigned(CMorFile& file, uint64_t size, uint64_t& value);

// The longest text the readers take; a longer element is passed over.
inline constexpr uint64_t kMaxEbmlText = 4095;
// A UTF-8 text of size bytes, cut at its first zero character; false for more than kMaxEbmlText bytes.
bool ReadEbmlUtf8(CMorFile& file, uint64_t size, QString& text);

// The header of one element: its id (with the length marker, 4 bytes at most), its data's size and where
// its data begins and ends (saturated, so that a size past the file is kept, not wrapped).
struct EbmlElement {
    uint32_t id = 0;
    uint64_t size = 0;
    uint64_t start = 0; // where the header begins
    uint64_t dataStart = 0;
    uint64_t end = 0;
};

// Reads the element header at the file's position; false when the id or size cannot be read or the id is
// longer than 4 bytes.
bool ReadEbmlElement(CMorFile& file, EbmlElement& element);

// The walk of a master element's children from the file's position up to end: each child's header is read
// and handed to visit with the file at the child's data; what visit leaves of the child is passed over (the
// walk never moves back). visit returns false to end the walk. False when the walk ended before end: visit
// ended it, or a header could not be read, or a child could not be passed over.
bool WalkEbmlChildren(CMorFile& file, uint64_t end, const std::function<bool(const EbmlElement&)>& visit);
