#pragma once

#include "model/PropertyRecords.h"

#include <QString>

class CAmReadContext;

// Fills the media, music-tag, document and version texts that the media file at path carries, choosing
// the reader by the path's extension class. Images only so far; false, leaving the records as they were,
// for a file of any other class.
bool ReadMultimediaProperties(const QString& path, const CAmPropertyRecords& records,
                              const CAmReadContext& context);
