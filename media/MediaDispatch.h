#pragma once

#include "model/PropertyRecords.h"

#include <QString>

class CAmReadContext;

// Fills the media, music-tag, document and version texts that the media file at path carries, choosing
// the reader by the path's extension class and the option "Use MediaInfo". False for an empty file or
// one that is not a regular file, and, with the option off, for a file of no known class; true
// otherwise, whatever the reader found.
bool ReadMultimediaProperties(const QString& path, const CAmPropertyRecords& records,
                              const CAmReadContext& context);
