#pragma once

#include "model/PropertyRecords.h"

#include <QHash>
#include <QString>

#include <cstdint>

class CAmReadContext;

// Fills the records of the file at path from MediaInfoLib, which runs in the helper process: General
// texts only when not empty, the length always, the video or else the image branch, the audio branch.
// A regular file only; its access time stays. False, with the records untouched, when the file cannot be
// opened, the helper failed on it (crash, time-out, garbled answer) or the run was stopped.
bool ReadMediaInfo(const QString& path, const CAmPropertyRecords& records, const CAmReadContext& context);

// The conversion of MediaInfoLib's values (by "Stream.Parameter") into the records, for the file name.
void ApplyMediaInfoValues(const QHash<QString, QString>& values, const QString& fileName,
                          const CAmPropertyRecords& records);

// Leading white space, an optional sign and decimal digits up to the first other character; 0 when there
// are none; clamped to the signed 32-bit range.
int32_t MediaInfoInteger(const QString& text);
// The same with a fraction and an exponent (a point, whatever the locale); 0 for no number, NaN or infinity.
double MediaInfoNumber(const QString& text);
