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

// The fixture's path, made first where it is missing (MakeToolFixture).
QString ToolFixture(const QString& name, const std::function<void(const QString& path)>& make);

// Arguments of ffmpeg before its own: quiet, overwriting, bit-exact output.
QStringList FfmpegCommon();

// ffmpeg, quiet and bit-exact, with the arguments and the output path.
void RunFfmpeg(const QStringList& args, const QString& output);

// The first track of a type ("General", "Audio", "Video") of mediainfo --Output=JSON; empty when none.
QJsonObject MediaInfoTrack(const QString& path, const char* type);

// A number of a mediainfo track (mediainfo writes them as texts); 0 when missing.
double MediaInfoNumber(const QJsonObject& track, const char* key);

// The first stream of a type ("audio", "video") of ffprobe -show_streams -of json; empty when none.
QJsonObject ProbeStream(const QString& path, const char* type);

// ffprobe's JSON reading of a file's streams and format.
QJsonObject ProbeFile(const QString& path);

// The tags of the file's format in ffprobe's JSON (keys as ffprobe gives them).
QJsonObject FfprobeTags(const QString& path);

// What ffmpeg decodes of a file's first audio stream, with the frames that only the encoder's delay and
// padding fill kept whole: its samples and the bytes of the frames they came from.
struct DecodedAudio {
    double samples = 0;
    double bytes = 0;
    double rate = 0; // Hz
    double LengthMs() const { return rate > 0 ? samples * 1000 / rate : 0; }
    // kbit/s
    double BitRate() const { return samples > 0 ? bytes * 8 / LengthMs() : 0; }
};
DecodedAudio DecodeAudio(const QString& path);

// python3 of the system, with its Debian modules (mutagen), running script with arguments.
QByteArray RunSystemPython(const QString& script, const QStringList& args);
