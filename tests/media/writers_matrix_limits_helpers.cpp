/*
 * Decides whether a matrix cell that the program leaves empty is excused by a limit the README
 * states. A fixed table pairs each README sentence with a test over the file's container, codec,
 * remux flag and the column. MatrixLimitOf returns the first sentence whose test holds and which
 * the README still contains. The README is read once, with its whitespace collapsed.
 */
#include "tests/media/writers_matrix_limits_helpers.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace {

bool OneOf(const QString& value, const QStringList& values) {
    return values.contains(value);
}

// Codecs whose headers, as these writers write them into Matroska, state no bit rate: it would have to be
// measured, or for PCM worked out from the sampling frequency, channels and bits.
bool RateUnstated(const QString& codec) {
    return OneOf(codec, {"aac", "flac", "alac", "opus", "pcm16", "pcm24"});
}

// A README sentence and the test of when it applies; applies gets the file's facts and the column
// and returns true only for the cells that the sentence excuses.
struct Limit {
    const char* quote;
    std::function<bool(const MatrixFileFacts&, MatrixColumn)> applies;
};

// Checked in order, and the first limit that applies and is still quoted wins, so where two could
// cover one cell the earlier quote is the one reported.
const Limit kLimits[] = {
    {"Matroska, ASF and FLV bit rates are shown only where the file states them (a Vorbis header's nominal "
     "rate, the frame headers of MPEG audio and AC-3, PCM's sample format, mkvmerge's track statistics, an "
     "ACM wave header, x264's settings, ASF stream bit rates, FLV metadata); rates that would have to be "
     "measured from the data (most ffmpeg-made Matroska video, FLV video without a stated rate, ASF video "
     "without extended stream properties) stay empty, as do the frame rate and frame count of such ASF "
     "video.",
     [](const MatrixFileFacts& f, MatrixColumn column) {
         // A remuxed Matroska file is left out here because mkvmerge's track statistics state its
         // rates, as the first quote says.
         const bool matroska = OneOf(f.container, {"mkv", "mka"}) && !f.remuxed;
         const bool asf = OneOf(f.container, {"wma", "wmv", "asf"});
         if (column == MatrixColumn::AudioRate)
             return matroska && RateUnstated(f.codec);
         if (column == MatrixColumn::VideoRate)
             return matroska || asf || f.container == QLatin1String("flv");
         return column == MatrixColumn::FrameRate && asf;
     }},
    {"The MPEG program and transport stream reader gives no frame count and no measured video bit rate (an "
     "MPEG video's bit rate is its sequence header's, a maximum).",
     [](const MatrixFileFacts& f, MatrixColumn column) {
         return OneOf(f.container, {"mpg", "vob", "tsatsc", "tsdvb"}) && column == MatrixColumn::VideoRate;
     }},
    {"In transport streams it names H.264 and HEVC video without its picture size, and AC-3 audio without "
     "its rate and channels.",
     [](const MatrixFileFacts& f, MatrixColumn column) {
         // "Its rate": the sampling frequency and the bit rate.
         return f.container.startsWith(QLatin1String("ts")) && f.codec == QLatin1String("ac3") &&
                (column == MatrixColumn::Frequency || column == MatrixColumn::Channels ||
                 column == MatrixColumn::AudioRate);
     }},
};

// Read once per process. Every run of whitespace, line breaks included, becomes one space, so a
// quote matches however the README wraps it. A README that cannot be opened reads as empty, and
// then no limit holds.
QString ReadmeText() {
    static const QString text = [] {
        QFile file(QStringLiteral(AM_SOURCE_DIR "/README.md"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).replace(QRegularExpression(QStringLiteral("\\s+")), " ");
    }();
    return text;
}

} // namespace

QString MatrixLimitOf(const MatrixFileFacts& facts, MatrixColumn column) {
    for (const Limit& limit : kLimits) {
        const QString quote = QString::fromUtf8(limit.quote);
        if (limit.applies(facts, column) && ReadmeText().contains(quote))
            return quote;
    }
    return QString();
}
