#include "tests/media/tool_fixture_helpers.h"

#include "tests/support/tool_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

QString ToolFixture(const QString& name) {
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
    const QString temporary =
        ToolFixture(QStringLiteral("tmp-%1-").arg(QCoreApplication::applicationPid()) + name);
    make(temporary);
    QFile::rename(temporary, path);
}

void RunFfmpeg(const QStringList& args, const QString& output) {
    RunTool(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y", "-fflags", "+bitexact"} + args +
                QStringList{output});
}

QJsonObject MediaInfoTrack(const QString& path, const char* type) {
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
