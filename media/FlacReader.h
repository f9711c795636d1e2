#pragma once

#include "model/PropertyRecords.h"

#include <QString>

// Reads the stream information and the Vorbis comments of a FLAC file into the records. False when the
// file cannot be opened; true otherwise, also when it holds no FLAC metadata.
bool ReadFlacProperties(const QString& path, const CAmPropertyRecords& records);
