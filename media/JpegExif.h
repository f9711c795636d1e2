#pragma once

#include "model/PropertyRecords.h"

#include <cstdint>

class CExifSource;
class CMorFile;

// Reads a JPEG file's segments up to its compressed data, for a file whose first two bytes, FF D8, were the
// last ones read (nothing is read twice): size and bits per pixel from the frame header, camera, lens,
// serials, exposure, aperture, focal length, ISO speed, resolution, the date taken (the document's Created)
// and the comment from the EXIF data; 0 or empty values for what a damaged file does not give.
void ReadJpegExifAfterStart(CMorFile& file, const CAmPropertyRecords& records);

// Reads the EXIF values of a TIFF file, whose first directory lies at firstDirectory of source (IFD0 and
// the directories it points to, the EXIF directory among them; not the next page's directory): camera,
// lens, serials, exposure, aperture, focal length and ISO speed (0 or empty when absent), and the date taken
// and the comment where the file gives them. Size, bits per pixel and resolution are left as they were.
void ReadExifOfTiff(CExifSource& source, bool bigEndian, uint64_t firstDirectory,
                    const CAmPropertyRecords& records);
