#include "tests/media/media_test_helpers.h"

#include "media/MediaDispatch.h"
#include "model/Globals.h"
#include "tests/support/tool_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

MediaReadContext::MediaReadContext(bool useMediaInfo)
    : m_context(
          (InitExtensionTable(m_extensions), m_options.m_bUseMediaInfo = useMediaInfo ? 1 : 0, m_options),
          &m_extensions, nullptr, {}) {}

void LoadShippedCodecTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        Globals().InitTextTableAndColumns();
        Globals().m_strProgramFolder = QStringLiteral(AM_SOURCE_DIR "/resources");
        Globals().LoadFourCCNames();
        Globals().LoadTwoCCNames();
    });
}

MediaRecords ReadThroughDispatch(const QString& path, bool useMediaInfo) {
    LoadShippedCodecTables();
    MediaReadContext context(useMediaInfo);
    MediaRecords records;
    ReadMultimediaProperties(path, records.Pointers(), context.Context());
    return records;
}

QString SharedMediaFixture(const QString& name, const std::function<void(const QString& path)>& make) {
    const QString folder = QStringLiteral(AM_BIN_DIR "/../media-fixtures");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    if (QFileInfo::exists(path))
        return path;
    const QString temporary =
        folder + QStringLiteral("/tmp-%1-").arg(QCoreApplication::applicationPid()) + name;
    make(temporary);
    QFile::rename(temporary, path);
    return path;
}

QJsonObject MediaInfoTrack(const QString& path, const char* type) {
    const QJsonDocument doc = QJsonDocument::fromJson(RunTool("mediainfo", {"--Output=JSON", path}));
    for (const QJsonValue track : doc.object()["media"].toObject()["track"].toArray()) {
        if (track.toObject()["@type"].toString() == QLatin1String(type))
            return track.toObject();
    }
    return QJsonObject();
}

QJsonObject ProbeFile(const QString& path) {
    return QJsonDocument::fromJson(
               RunTool("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", path}))
        .object();
}
