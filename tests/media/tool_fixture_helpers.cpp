/*
 * Finds or makes shared media fixtures and reads them back through ffprobe, mediainfo and the
 * system Python. Each fixture lives in one folder beside the build's binaries, so every test
 * process sees the same files. A missing fixture is written by its maker under a per-process
 * temporary name and then renamed into place. The readers run the tool, parse its JSON and pick
 * out one track, stream, tag set or sum of audio frames, giving empty objects or zeros where the
 * JSON lacks them.
 */
#include "tests/media/tool_fixture_helpers.h"

#include "tests/support/tool_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

QString ToolFixture(const QString& name) {
    // The folder is made on the first call only; the static's initialisation is done once even
    // when several threads call at the same time.
    static const QString folder = [] {
        const QString path = QStringLiteral(AM_BIN_DIR "/../media-fixtures");
        QDir().mkpath(path);
        return path;
    }();
    return folder + u'/' + name;
}

void MakeToolFixture(const QString& name, const std::function<void(const QString&)>& make) {
    const QString path = ToolFixture(name);
    if (QFileInfo::exists(path))
        return;
    // The process id keeps two test processes making the same fixture from writing into one file,
    // and the rename means no reader sees a half-written fixture. QFile::rename does not replace
    // an existing file, so whichever copy lands first stays.
    const QString temporary =
        ToolFixture(QStringLiteral("tmp-%1-").arg(QCoreApplication::applicationPid()) + name);
    make(temporary);
    QFile::rename(temporary, path);
}

QString ToolFixture(const QString& name, const std::function<void(const QString& path)>& make) {
    MakeToolFixture(name, make);
    return ToolFixture(name);
}

QStringList FfmpegCommon() {
    // Overwriting (-y) lets the same output path be written again, and +bitexact keeps the written
    // bytes the same from run to run.
    return {"-hide_banner", "-loglevel", "error", "-y", "-fflags", "+bitexact"};
}

void RunFfmpeg(const QStringList& args, const QString& output) {
    RunTool(QStringLiteral("ffmpeg"), FfmpegCommon() + args + QStringList{output});
}

QJsonObject MediaInfoTrack(const QString& path, const char* type) {
    // Unparsable output gives a null document, so the loop finds no track and the result is empty.
    const QJsonDocument doc =
        QJsonDocument::fromJson(RunTool(QStringLiteral("mediainfo"), {"--Output=JSON", path}));
    for (const QJsonValue track : doc.object()["media"].toObject()["track"].toArray()) {
        if (track.toObject()["@type"].toString() == QLatin1String(type))
            return track.toObject();
    }
    return QJsonObject();
}

double MediaInfoNumber(const QJsonObject& track, const char* key) {
    return track[QLatin1String(key)].toString().toDouble();
}

QJsonObject ProbeStream(const QString& path, const char* type) {
    const QJsonDocument doc = QJsonDocument::fromJson(
        RunTool(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-of", "json", path}));
    for (const QJsonValue stream : doc.object()["streams"].toArray()) {
        if (stream.toObject()["codec_type"].toString() == QLatin1String(type))
            return stream.toObject();
    }
    return QJsonObject();
}

QJsonObject ProbeFile(const QString& path) {
    return QJsonDocument::fromJson(
               RunTool("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path}))
        .object();
}

QJsonObject FfprobeTags(const QString& path) {
    const QJsonDocument doc = QJsonDocument::fromJson(
        RunTool("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "json", path}));
    return doc.object()["format"].toObject()["tags"].toObject();
}

DecodedAudio DecodeAudio(const QString& path) {
    const QJsonDocument doc = QJsonDocument::fromJson(RunTool(
        "ffprobe", {"-v", "error", "-flags2", "+skip_manual", "-select_streams", "a:0", "-show_entries",
                    "frame=nb_samples,pkt_size:stream=sample_rate", "-of", "json", path}));
    DecodedAudio decoded;
    // ffprobe writes sample_rate and pkt_size as JSON strings but nb_samples as a number, hence
    // the two conversions. For example, 100 frames of 1152 samples at "44100" give 115200 samples
    // and a LengthMs of about 2612.2.
    decoded.rate = doc.object()["streams"].toArray().at(0).toObject()["sample_rate"].toString().toDouble();
    for (const QJsonValue frame : doc.object()["frames"].toArray()) {
        decoded.samples += frame.toObject()["nb_samples"].toDouble();
        decoded.bytes += frame.toObject()["pkt_size"].toString().toDouble();
    }
    return decoded;
}

QByteArray RunSystemPython(const QString& script, const QStringList& args) {
    return RunTool(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
}
