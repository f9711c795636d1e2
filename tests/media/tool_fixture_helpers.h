#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// Media files made by the tools that write such files, once per build tree and shared by the test
// processes, and what the reference tools read of them.

// The path of a fixture in the build tree's shared folder.
QString ToolFixture(const QString& name);

// Makes a fixture unless it is there: make writes the file under a private name given to it, which is then
// renamed into place.
void MakeToolFixture(const QString& name, const std::function<void(const QString&)>& make);

// ffmpeg, quiet and bit-exact, with the arguments and the output path.
void RunFfmpeg(const QStringList& args, const QString& output);

// The first track of a type ("General", "Audio", "Video") of mediainfo --Output=JSON; empty when none.
QJsonObject MediaInfoTrack(const QString& path, const char* type);

// A number of a mediainfo track (mediainfo writes them as texts); 0 when missing.
double MediaInfoNumber(const QJsonObject& track, const char* key);

// The first stream of a type ("audio", "video") of ffprobe -show_streams -of json; empty when none.
QJsonObject ProbeStream(const QString& path, const char* type);
