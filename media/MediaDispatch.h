#pragma once

#include "model/PropertyRecords.h"

#include <QString>

class CAmReadContext;

// Fills the media, music-tag, document and version texts that the media file at path carries, choosing
// the reader by the path's extension class. No media reader is built in yet: the records are left as
// they were and the result is false.
bool ReadMultimediaProperties(const QString& path, const CAmPropertyRecords& records,
                              const CAmReadContext& context);
