#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// Media files made by outside tools, and what outside tools read of them.

// The path of a fixture made once per build tree, shared by the test processes: when missing, make writes it
// under a private name, which is then renamed into place.
QString ToolFixture(const QString& name, const std::function<void(const QString& path)>& make);

// Arguments of ffmpeg before its own: quiet, overwriting, bit-exact output.
QStringList FfmpegCommon();

// The first track of a type ("General", "Audio") in mediainfo's JSON of a file.
QJsonObject MediaInfoTrack(const QString& path, const char* type);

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
