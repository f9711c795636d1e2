#pragma once

#include "model/PropertyRecords.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class CAmReadContext;

// Format name, width, height, bits per pixel and resolution of an image file, recognised by its content
// (GIF, JPEG, BMP, PNG, icon and cursor, PCX, TIFF, TGA) from the head of the file. Fields a format does
// not give are left as they were; a file that matches no format leaves the record unchanged.
void ReadImageProperties(const QString& path, const CAmPropertyRecords& records,
                         const CAmReadContext& context);
// The reader behind ReadImageProperties; true when a format was recognised.
bool ReadImageInfo(const QString& path, const CAmPropertyRecords& records);

// True when bytes begin with the PNG signature: format, size and bits per pixel from the header chunk when
// the bytes hold it, resolution from the first pHYs chunk in metres within them.
bool ReadPngInfo(const uint8_t* bytes, size_t length, CMultimediaInfo& media);
// True when path ends in .ico or .cur (any case) and bytes hold an icon or cursor directory.
bool ReadIconInfo(const QString& path, const uint8_t* bytes, size_t length, CMultimediaInfo& media);
