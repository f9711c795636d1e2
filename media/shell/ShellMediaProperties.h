#pragma once

#include "model/PropertyRecords.h"

#include <QString>

class CAmReadContext;
class CAmShellPropertySource;

// Fills the multimedia, music-tag, document and version fields that are still 0 or empty from the video,
// image, audio, music and media-file summaries of the file's shell property source: the frame count from
// length and frame rate when none is given, format texts that are braced media-subtype GUIDs by their
// names. False, filling nothing, when the file cannot be opened.
bool ReadShellMediaProperties(const QString& path, const CAmPropertyRecords& records,
                              const CAmReadContext& context);
// The same from a given source.
void ReadShellMediaProperties(CAmShellPropertySource& source, const CAmPropertyRecords& records);
