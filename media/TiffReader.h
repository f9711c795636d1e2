#pragma once

#include <cstddef>
#include <cstdint>

class CMorFile;
struct CMultimediaInfo;

// Fills width, height, bits per pixel (bits per sample times samples per pixel) and the resolutions in
// dots per inch from the first directory of the open TIFF file, each only while it is still 0. The
// directory may lie anywhere in the file; nothing is filled when it cannot be read. head holds the first
// length bytes of the file, already read: what lies there is not read again.
void ReadTiffDetails(CMorFile& file, const uint8_t* head, size_t length, CMultimediaInfo& media);
