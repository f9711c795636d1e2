/*
 * Builds the writer matrix: containers with the audio codecs ffmpeg writes into them, crossed with
 * the sample rates and channel counts each encoder declares. Each cell becomes a one-second file
 * that ffmpeg makes in the shared fixture folder, and each such file can be remuxed by mkvmerge.
 * Control runs from MatrixContainers and MatrixPairs through MatrixEncoder and MatrixRates to
 * MakeMatrixFile, and all file writing goes through MakeOrRefuse. A tool that will not write a
 * file yields a MatrixFile carrying its refusal text instead of failing the test. Those refusals
 * are asked for again on each run, while written files are kept.
 */
#include "tests/media/writers_matrix_files_helpers.h"

#include "tests/media/tool_fixture_helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <mutex>

namespace {

// The sample rates tried for every encoder. A rate is dropped only where the encoder's help lists
// rates and this one is not among them.
const int kRates[] = {8000, 22050, 32000, 44100, 48000, 96000};
// The channel counts tried, which MatrixRates matches against the layout names mono, stereo and
// 5.1.
const int kChannels[] = {1, 2, 6};

const QStringList kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-threads", "1"};
const QStringList kMpeg2 = {"-c:v", "mpeg2video"};

// The usual audio codecs of each container, as ffmpeg writes them.
std::vector<MatrixContainer> MakeContainers() {
    // Every codec id MatrixEncoder knows; only the two Matroska rows take them all.
    const std::vector<const char*> all = {"aac",  "mp3",  "mp2",    "ac3",   "eac3",  "flac",
                                          "alac", "opus", "vorbis", "pcm16", "pcm24", "wma"};
    // Shared by the two MPEG-TS rows, which differ in muxer flags, frame size and frame rate.
    const std::vector<const char*> ts = {"mp2", "mp3", "aac", "ac3", "eac3"};
    const std::vector<const char*> wav = {"pcm16", "pcm24", "mp3", "mp2", "ac3", "aac", "flac", "wma"};
    const char* qcif25 = "testsrc=size=176x144:rate=25:duration=1";
    // Each row gives the id, extension, muxer arguments, lavfi video source (nullptr for audio
    // only), video codec arguments and codecs, then optionally the PCM byte order and a flag that
    // only the Matroska rows set. The rf64 and both ts rows share an extension with another row,
    // so the id is what keeps their file names apart.
    std::vector<MatrixContainer> containers = {
        {"mp4",
         "mp4",
         {"-f", "mp4"},
         "testsrc=size=320x240:rate=30:duration=1",
         kH264,
         {"aac", "mp3", "mp2", "ac3", "eac3", "alac", "opus"}},
        {"mov",
         "mov",
         {"-f", "mov"},
         "testsrc=size=176x144:rate=24000/1001:duration=1",
         kH264,
         {"aac", "mp3", "ac3", "eac3", "alac", "pcm16", "pcm24"},
         MatrixPcm::BigEndian},
        {"m4a", "m4a", {"-f", "ipod"}, nullptr, {}, {"aac", "alac"}},
        {"3gp", "3gp", {"-f", "3gp"}, "testsrc=size=176x144:rate=15:duration=1", kH264, {"aac"}},
        {"mkv", "mkv", {"-f", "matroska"}, qcif25, kH264, all, MatrixPcm::LittleEndian, true},
        {"mka", "mka", {"-f", "matroska"}, nullptr, {}, all, MatrixPcm::LittleEndian, true},
        {"flv",
         "flv",
         {"-f", "flv"},
         "testsrc=size=320x240:rate=30:duration=1",
         kH264,
         {"aac", "mp3", "pcm16"}},
        {"avi",
         "avi",
         {"-f", "avi"},
         qcif25,
         {"-c:v", "mpeg4"},
         {"mp3", "mp2", "ac3", "eac3", "aac", "pcm16", "pcm24", "wma"}},
        {"wav", "wav", {"-f", "wav"}, nullptr, {}, wav},
        {"rf64", "wav", {"-f", "wav", "-rf64", "always"}, nullptr, {}, {"pcm16", "pcm24"}},
        {"aiff", "aiff", {"-f", "aiff"}, nullptr, {}, {"pcm16", "pcm24"}, MatrixPcm::BigEndian},
        {"wma", "wma", {"-f", "asf"}, nullptr, {}, {"wma", "mp3", "pcm16"}},
        {"wmv", "wmv", {"-f", "asf"}, qcif25, {"-c:v", "wmv2"}, {"wma"}},
        {"asf",
         "asf",
         {"-f", "asf"},
         "testsrc=size=176x144:rate=15:duration=1",
         {"-c:v", "msmpeg4"},
         {"mp3", "ac3"}},
        {"mpg", "mpg", {"-f", "mpeg"}, qcif25, {"-c:v", "mpeg1video"}, {"mp2", "mp3"}},
        {"vob",
         "vob",
         {"-f", "vob"},
         "testsrc=size=352x288:rate=25:duration=1",
         kMpeg2,
         {"mp2", "ac3", "pcm16", "pcm24"},
         MatrixPcm::Dvd},
        {"tsatsc", "ts", {"-f", "mpegts"}, "testsrc=size=352x240:rate=30000/1001:duration=1", kMpeg2, ts},
        {"tsdvb",
         "ts",
         {"-f", "mpegts", "-mpegts_flags", "system_b"},
         "testsrc=size=352x288:rate=25:duration=1",
         kMpeg2,
         ts},
        {"mp3", "mp3", {"-f", "mp3"}, nullptr, {}, {"mp3"}},
        {"mp2", "mp2", {"-f", "mp2"}, nullptr, {}, {"mp2"}},
        {"flac", "flac", {"-f", "flac"}, nullptr, {}, {"flac"}},
        {"ac3", "ac3", {"-f", "ac3"}, nullptr, {}, {"ac3"}},
    };
    return containers;
}

struct Outcome {
    bool done = false;
    QString message;
};

// The tool gets 10 s to start and 300 s to finish. It counts as done only after a normal exit with
// status 0, or status 1 when warningsAreDone. Its stderr comes before its stdout in the message.
Outcome Run(const QString& program, const QStringList& args, bool warningsAreDone) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return {false, QStringLiteral("cannot start ") + program};
    process.waitForFinished(300000);
    const int code = process.exitCode();
    const bool done =
        process.exitStatus() == QProcess::NormalExit && (code == 0 || (warningsAreDone && code == 1));
    return {done, QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput())};
}

// Makes the file unless it is there. A refusal is asked again on every run (it costs ffmpeg's start), so
// that a run that failed for want of memory or time leaves no row out of the next.
MatrixFile MakeOrRefuse(const QString& name, const std::function<Outcome(const QString&)>& make) {
    // An empty refusal marks a file that exists.
    MatrixFile file{name, ToolFixture(name), QString()};
    if (QFileInfo::exists(file.path))
        return file;
    const QString temporary =
        ToolFixture(QStringLiteral("tmp-%1-").arg(QCoreApplication::applicationPid()) + name);
    const Outcome outcome = make(temporary);
    // A successful exit that leaves an empty file is still treated as a refusal, and the empty
    // file is removed rather than renamed into place.
    if (outcome.done && QFileInfo(temporary).size() > 0) {
        QFile::rename(temporary, file.path);
        return file;
    }
    QFile::remove(temporary);
    file.refusal = outcome.message.trimmed();
    // Gives a refusal text when the tool exited badly or wrote nothing but printed nothing either.
    if (file.refusal.isEmpty())
        file.refusal = QStringLiteral("no file written");
    return file;
}

} // namespace

const std::vector<MatrixContainer>& MatrixContainers() {
    // Made once; MatrixPairs keeps pointers into this vector, which stay valid because it never
    // changes after that.
    static const std::vector<MatrixContainer> containers = MakeContainers();
    return containers;
}

std::vector<MatrixPair> MatrixPairs() {
    // One pair per container and codec, in table order; the mp4 row alone gives seven.
    std::vector<MatrixPair> pairs;
    for (const MatrixContainer& container : MatrixContainers()) {
        for (const char* codec : container.codecs)
            pairs.push_back({&container, codec});
    }
    return pairs;
}

QString MatrixEncoder(const MatrixContainer& container, const char* codec) {
    const QString id = QString::fromLatin1(codec);
    // PCM ids carry their bit depth after "pcm". For example, "pcm24" becomes pcm_s24be in mov or
    // aiff and pcm_s24le elsewhere, while vob always takes pcm_dvd whatever the depth.
    if (id.startsWith(QLatin1String("pcm"))) {
        if (container.pcm == MatrixPcm::Dvd)
            return QStringLiteral("pcm_dvd");
        const QString bits = id.mid(3);
        return QStringLiteral("pcm_s%1%2").arg(bits, container.pcm == MatrixPcm::BigEndian ? "be" : "le");
    }
    static const QHash<QString, QString> encoders = {
        {"aac", "aac"},          {"mp3", "libmp3lame"}, {"mp2", "mp2"},   {"ac3", "ac3"},
        {"eac3", "eac3"},        {"flac", "flac"},      {"alac", "alac"}, {"opus", "libopus"},
        {"vorbis", "libvorbis"}, {"wma", "wmav2"},
    };
    // An id missing from the table gives an empty encoder name.
    return encoders.value(id);
}

std::vector<MatrixRate> MatrixRates(const QString& encoder) {
    // The help text is cached per encoder across threads. Because ffmpeg is run while the lock is
    // held, each encoder is asked once per process.
    static std::mutex mutex;
    static QHash<QString, QString> help;
    QString text;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!help.contains(encoder))
            help.insert(encoder, Run("ffmpeg", {"-hide_banner", "-h", "encoder=" + encoder}, false).message);
        text = help.value(encoder);
    }
    // Takes the rest of the "Supported …: " line and splits it on spaces; an encoder whose help
    // lacks the line gives an empty list.
    const auto declared = [&](const char* what) {
        const QRegularExpression line(QStringLiteral("Supported %1: ([^\n]*)").arg(QLatin1String(what)));
        const QRegularExpressionMatch match = line.match(text);
        return match.hasMatch() ? match.captured(1).split(u' ', Qt::SkipEmptyParts) : QStringList();
    };
    const QStringList rates = declared("sample rates");
    const QStringList layouts = declared("channel layouts");
    const QHash<int, QString> layoutOf = {{1, "mono"}, {2, "stereo"}, {6, "5.1"}};
    std::vector<MatrixRate> out;
    // With help listing "44100 48000 32000" as rates and no layouts, this keeps 32000, 44100 and
    // 48000, each with 1, 2 and 6 channels: nine entries.
    for (const int rate : kRates) {
        if (!rates.isEmpty() && !rates.contains(QString::number(rate)))
            continue;
        for (const int channels : kChannels) {
            if (!layouts.isEmpty() && !layouts.contains(layoutOf.value(channels)))
                continue;
            out.push_back({rate, channels});
        }
    }
    return out;
}

MatrixFile MakeMatrixFile(const MatrixContainer& container, const char* codec, const MatrixRate& rate) {
    // For example, matrix-mp4-aac-44100-2.mp4.
    const QString name = QStringLiteral("matrix-%1-%2-%3-%4.%5")
                             .arg(QLatin1String(container.id), QLatin1String(codec))
                             .arg(rate.rate)
                             .arg(rate.channels)
                             .arg(QLatin1String(container.extension));
    return MakeOrRefuse(name, [&](const QString& path) {
        const QString sine = QStringLiteral("sine=frequency=440:sample_rate=%1:duration=1").arg(rate.rate);
        QStringList args = FfmpegCommon();
        // The video source, where there is one, becomes ffmpeg's first input and the sine its
        // second. Audio-only rows have an empty videoCodec, so nothing is added for them.
        if (container.video)
            args << "-f"
                 << "lavfi"
                 << "-i" << QString::fromLatin1(container.video);
        args << "-f"
             << "lavfi"
             << "-i" << sine;
        args << "-ac" << QString::number(rate.channels) << "-c:a" << MatrixEncoder(container, codec);
        args << container.videoCodec << container.muxer << path;
        return Run("ffmpeg", args, false);
    });
}

MatrixFile MakeMatrixRemux(const MatrixFile& source) {
    QString name = source.name;
    // Swaps the leading "matrix-" (7 characters) so that matrix-mkv-aac-44100-2.mkv becomes
    // matrix-remux-mkv-aac-44100-2.mkv, keeping the source's extension.
    name.replace(0, 7, QStringLiteral("matrix-remux-"));
    return MakeOrRefuse(name, [&](const QString& path) {
        // mkvmerge's status 1 means warnings: the file is written.
        return Run("mkvmerge", {"-q", "-o", path, source.path}, true);
    });
}
