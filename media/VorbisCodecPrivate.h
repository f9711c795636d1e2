#pragma once

#include <cstddef>
#include <cstdint>

// Nominal bit rate in bit/s of the identification header of Vorbis codec data as Matroska stores it: the
// count of header packets less one, the sizes of all but the last in Xiph lacing, then the packets. 0 when
// the data is not that or states no nominal rate.
uint32_t VorbisNominalBitRate(const uint8_t* bytes, size_t size);
