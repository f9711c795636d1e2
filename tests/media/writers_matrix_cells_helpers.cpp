#include "tests/media/writers_matrix_cells_helpers.h"

#include "tests/media/tool_fixture_helpers.h"
#include "tests/media/writers_matrix_limits_helpers.h"
#include "tests/media/writers_matrix_names_helpers.h"
#include "tests/support/tool_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <functional>
#include <initializer_list>

namespace {

// The numbers mediainfo gives under the keys: one, or several where a field reads "32 / 16" (what the
// container and the stream say).
std::vector<double> Numbers(const QJsonObject& track, std::initializer_list<const char*> keys) {
    std::vector<double> numbers;
    for (const char* key : keys) {
        for (const QString& part : track[QLatin1String(key)].toString().split(QStringLiteral(" / "))) {
            bool ok = false;
            const double number = part.trimmed().toDouble(&ok);
            if (ok)
                numbers.push_back(number);
        }
    }
    return numbers;
}

// A numeric cell: the program's value (0: none) against mediainfo's numbers in the listing's units.
struct NumericCell {
    MatrixColumn column;
    int64_t program;
    std::vector<double> reference; // in the listing's units, not rounded
    // Whether the listed value stands for a value of mediainfo in the listing's units.
    std::function<bool(int64_t, double)> agrees;
};

bool Rounded(int64_t program, double reference) {
    return program == std::llround(reference);
}

// A frame rate shown to hundredths stands for what rounds or is cut to it (23.976 as 23.97 or 23.98).
bool RoundedOrCut(int64_t program, double reference) {
    return Rounded(program, reference) || program == static_cast<int64_t>(std::floor(reference + 1e-9));
}

// mediainfo gives a length rounded to the millisecond, the listing may cut it.
bool WithinAMillisecond(int64_t program, double reference) {
    return std::fabs(static_cast<double>(program) - reference) <= 1.0;
}

std::vector<double> Scaled(std::vector<double> numbers, double factor) {
    for (double& number : numbers)
        number *= factor;
    return numbers;
}

QString NumbersText(const std::vector<double>& numbers) {
    QStringList parts;
    for (const double number : numbers)
        parts.append(QString::number(number, 'g', 12));
    return parts.join(QStringLiteral(" / "));
}

MatrixVerdict Judge(bool programHas, bool referenceHas, bool agree) {
    if (programHas && !referenceHas)
        return MatrixVerdict::ProgramOnly;
    if (programHas && agree)
        return MatrixVerdict::Agree;
    return MatrixVerdict::Differ;
}

// ffprobe's reading of an audio cell it reads from the same headers; empty where it has none.
QString ProbedValue(const MatrixFileFacts& facts, MatrixColumn column) {
    if (column != MatrixColumn::Frequency && column != MatrixColumn::Channels &&
        column != MatrixColumn::AudioRate)
        return QString();
    const QJsonObject stream = ProbeStream(facts.path, "audio");
    if (column == MatrixColumn::Channels)
        return stream.contains("channels") ? QString::number(stream["channels"].toInt()) : QString();
    if (column == MatrixColumn::AudioRate) {
        // The stream's rate, else the one mkvmerge's statistics state.
        double rate = stream["bit_rate"].toString().toDouble();
        if (rate <= 0)
            rate = stream["tags"].toObject()["BPS"].toString().toDouble();
        return rate > 0 ? QString::number(std::llround(rate / 1000)) : QString();
    }
    const int rate = stream["sample_rate"].toString().toInt();
    return rate > 0 && rate % 10 == 0 ? QString::number(rate / 10) : QString();
}

bool FrequencyReadApart(const std::vector<MatrixCell>& cells) {
    for (const MatrixCell& cell : cells) {
        if (cell.column == MatrixColumn::Frequency && cell.verdict == MatrixVerdict::ToolsDiffer)
            return true;
    }
    return false;
}

void AddCell(std::vector<MatrixCell>& cells, MatrixCell cell, const MatrixFileFacts& facts) {
    // Where the two tools read a header apart, the program may side with either. A bit rate only where
    // mediainfo's follows from a sampling frequency it read apart (ffprobe measures where the file states),
    // and AAC's: mediainfo shows a rate near a standard one as that one (72 for the 70.9 an esds or
    // mkvmerge's statistics state, 48 for 46.1), where ffprobe shows the stated rate.
    const bool secondOpinion = cell.column != MatrixColumn::AudioRate || FrequencyReadApart(cells) ||
                               facts.codec == QLatin1String("aac");
    if (cell.verdict == MatrixVerdict::Differ && !cell.program.isEmpty() && secondOpinion &&
        ProbedValue(facts, cell.column) == cell.program) {
        cell.verdict = MatrixVerdict::ToolsDiffer;
    }
    if (cell.verdict == MatrixVerdict::Differ && cell.program.isEmpty()) {
        cell.limit = MatrixLimitOf(facts, cell.column);
        if (!cell.limit.isEmpty())
            cell.verdict = MatrixVerdict::Limited;
    }
    cells.push_back(cell);
}

void CompareNumeric(std::vector<MatrixCell>& cells, const NumericCell& numeric,
                    const MatrixFileFacts& facts) {
    const bool programHas = numeric.program != 0;
    const bool referenceHas = !numeric.reference.empty();
    if (!programHas && !referenceHas)
        return;
    bool agree = false;
    for (const double reference : numeric.reference)
        agree = agree || numeric.agrees(numeric.program, reference);
    AddCell(cells,
            {numeric.column, programHas ? QString::number(numeric.program) : QString(),
             NumbersText(numeric.reference), Judge(programHas, referenceHas, agree), QString()},
            facts);
}

void CompareName(std::vector<MatrixCell>& cells, MatrixColumn column, const QString& program,
                 const QJsonObject& track, const MatrixFileFacts& facts) {
    const QString reference = MediaInfoFormatText(track);
    if (program.isEmpty() && reference.isEmpty())
        return;
    AddCell(cells,
            {column, program, reference,
             Judge(!program.isEmpty(), !reference.isEmpty(), SameFormatName(program, track)), QString()},
            facts);
}

} // namespace

const char* MatrixColumnName(MatrixColumn column) {
    switch (column) {
    case MatrixColumn::Length:
        return "length (ms)";
    case MatrixColumn::Frequency:
        return "frequency (10 Hz)";
    case MatrixColumn::Channels:
        return "channels";
    case MatrixColumn::Bits:
        return "bits per sample";
    case MatrixColumn::Width:
        return "width";
    case MatrixColumn::Height:
        return "height";
    case MatrixColumn::FrameRate:
        return "fps x100";
    case MatrixColumn::AudioFormat:
        return "audio format";
    case MatrixColumn::VideoFormat:
        return "video format";
    case MatrixColumn::AudioRate:
        return "audio kbit/s";
    case MatrixColumn::VideoRate:
        return "video kbit/s";
    }
    return "";
}

MediaInfoReading ReadMediaInfoTracks(const QString& path) {
    MediaInfoReading reading;
    const QJsonDocument doc =
        QJsonDocument::fromJson(RunTool(QStringLiteral("mediainfo"), {"--Output=JSON", path}));
    for (const QJsonValue value : doc.object()["media"].toObject()["track"].toArray()) {
        const QJsonObject track = value.toObject();
        const QString type = track["@type"].toString();
        if (type == QLatin1String("General") && reading.general.isEmpty())
            reading.general = track;
        if (type == QLatin1String("Audio") && reading.audio.isEmpty())
            reading.audio = track;
        if (type == QLatin1String("Video") && reading.video.isEmpty())
            reading.video = track;
    }
    return reading;
}

std::vector<MatrixCell> CompareMatrixCells(const CMultimediaInfo& program, const MediaInfoReading& reference,
                                           const MatrixFileFacts& facts) {
    const QJsonObject& audio = reference.audio;
    const QJsonObject& video = reference.video;
    // An MPEG video's listed rate is its sequence header's, a maximum.
    const bool mpegVideo = video["Format"].toString() == QLatin1String("MPEG Video");
    const std::vector<double> videoRates =
        mpegVideo ? Numbers(video, {"BitRate", "BitRate_Nominal", "BitRate_Maximum"})
                  : Numbers(video, {"BitRate", "BitRate_Nominal"});
    const NumericCell numeric[] = {
        {MatrixColumn::Length, program.m_nLength, Scaled(Numbers(reference.general, {"Duration"}), 1000),
         WithinAMillisecond},
        {MatrixColumn::Frequency, program.m_nFrequency, Scaled(Numbers(audio, {"SamplingRate"}), 0.1),
         Rounded},
        {MatrixColumn::Channels, program.m_nChannels, Numbers(audio, {"Channels"}), Rounded},
        {MatrixColumn::Bits, program.m_nBPC, Numbers(audio, {"BitDepth"}), Rounded},
        {MatrixColumn::Width, program.m_nWidth, Numbers(video, {"Width"}), Rounded},
        {MatrixColumn::Height, program.m_nHeight, Numbers(video, {"Height"}), Rounded},
        {MatrixColumn::FrameRate, program.m_nFPS, Scaled(Numbers(video, {"FrameRate"}), 100), RoundedOrCut},
        {MatrixColumn::AudioRate, program.m_nAudioRate,
         Scaled(Numbers(audio, {"BitRate", "BitRate_Nominal"}), 0.001), Rounded},
        {MatrixColumn::VideoRate, program.m_nVideoRate, Scaled(videoRates, 0.001), Rounded},
    };
    std::vector<MatrixCell> cells;
    for (const NumericCell& cell : numeric)
        CompareNumeric(cells, cell, facts);
    CompareName(cells, MatrixColumn::AudioFormat, program.m_strAudioFormat, audio, facts);
    CompareName(cells, MatrixColumn::VideoFormat, program.m_strVideoFormat, video, facts);
    return cells;
}
