#pragma once

#include "model/PropertyRecords.h"

class CMorFile;

// Reads a JPEG file's segments up to its compressed data, for a file whose first two bytes, FF D8, were the
// last ones read (nothing is read twice): size and bits per pixel from the frame header, camera, lens,
// serials, exposure, aperture, focal length, ISO speed, resolution, the date taken (the document's Created)
// and the comment from the EXIF data; 0 or empty values for what a damaged file does not give.
void ReadJpegExifAfterStart(CMorFile& file, const CAmPropertyRecords& records);
