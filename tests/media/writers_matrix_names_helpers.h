#pragma once

#include <QJsonObject>
#include <QString>

// The program's names of audio and video formats (its codec tables and readers) and the formats mediainfo
// names for them, as an explicit table: a name agrees with mediainfo's reading of a track only where a
// row of the table pairs the two.

// Whether the listed name stands for the format mediainfo reads in the track.
bool SameFormatName(const QString& program, const QJsonObject& track);

// mediainfo's format of a track as the table keys it: "MPEG Audio / 1 / Layer 3"; empty when none.
QString MediaInfoFormatText(const QJsonObject& track);
