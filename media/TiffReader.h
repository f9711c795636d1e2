#pragma once

#include "model/PropertyRecords.h"

#include <cstddef>
#include <cstdint>

class CMorFile;

// Fills width, height, bits per pixel (bits per sample times samples per pixel) and the resolutions in
// dots per inch from the first directory of the open TIFF file, each only while it is still 0, then the
// EXIF values of that directory and those it points to as a JPEG's EXIF block gives them (camera, lens,
// serials, exposure, aperture, focal length, ISO speed, the date taken and the comment). The directories
// may lie anywhere in the file; nothing is filled when the first cannot be read; the walk reads at most
// about a megabyte beyond the head. head holds the first length bytes of the file, already read: what lies
// there is not read again.
void ReadTiffDetails(CMorFile& file, const uint8_t* head, size_t length, const CAmPropertyRecords& records);
