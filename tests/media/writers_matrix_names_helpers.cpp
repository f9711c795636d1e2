#include "tests/media/writers_matrix_names_helpers.h"

#include <QStringList>

namespace {

// A listed name and a format of mediainfo it stands for: mediainfo's Format, and where the name tells them
// apart, its Format_Version and Format_Profile (nullptr: any).
struct NamePair {
    const char* program;
    const char* format;
    const char* version;
    const char* profile;
};

// clang-format off
const NamePair kNames[] = {
    // AAC: the MP4 sample entry, the Matroska codec id, the WAVE/AVI format tags, ADTS.
    {"AAC", "AAC", nullptr, nullptr},
    {"AAC (MP4A)", "AAC", nullptr, nullptr},
    {"AAC (ADTS)", "AAC", nullptr, nullptr},
    // MPEG audio: the name with its version where the reader read a frame header, else the container's.
    {"MPEG-1 Layer 1", "MPEG Audio", "1", "Layer 1"},
    {"MPEG-1 Layer 2", "MPEG Audio", "1", "Layer 2"},
    {"MPEG-1 Layer 3", "MPEG Audio", "1", "Layer 3"},
    {"MPEG-2 Layer 2", "MPEG Audio", "2", "Layer 2"},
    {"MPEG-2 Layer 3", "MPEG Audio", "2", "Layer 3"},
    {"MPEG-2.5 Layer 3", "MPEG Audio", "2.5", "Layer 3"},
    {"MPEG Audio", "MPEG Audio", nullptr, nullptr},
    {"MPEG Audio Layer 1/2", "MPEG Audio", nullptr, "Layer 1"},
    {"MPEG Audio Layer 1/2", "MPEG Audio", nullptr, "Layer 2"},
    {"MPEG Audio Layer 3", "MPEG Audio", nullptr, "Layer 3"},
    {"MPEG Audio Layer 3 (.MP3)", "MPEG Audio", nullptr, "Layer 3"},
    {"MPEG/L2", "MPEG Audio", nullptr, "Layer 2"},
    {"MPEG/L3", "MPEG Audio", nullptr, "Layer 3"},
    // AC-3 and E-AC-3, never one for the other.
    {"AC-3", "AC-3", nullptr, nullptr},
    {"AC3", "AC-3", nullptr, nullptr},
    {"AC-3 (S/PDIF)", "AC-3", nullptr, nullptr},
    {"Enhanced AC-3", "E-AC-3", nullptr, nullptr},
    {"Enhanced AC-3 (EC-3)", "E-AC-3", nullptr, nullptr},
    {"EAC3", "E-AC-3", nullptr, nullptr},
    {"FLAC", "FLAC", nullptr, nullptr},
    {"FLAC (FLAC)", "FLAC", nullptr, nullptr},
    {"ALAC", "ALAC", nullptr, nullptr},
    {"ALAC lossless (ALAC)", "ALAC", nullptr, nullptr},
    {"Vorbis", "Vorbis", nullptr, nullptr},
    {"VORBIS", "Vorbis", nullptr, nullptr},
    {"Opus", "Opus", nullptr, nullptr},
    {"OPUS", "Opus", nullptr, nullptr},
    {"Opus (OPUS)", "Opus", nullptr, nullptr},
    // PCM, integer samples of either byte order (mediainfo gives the order apart).
    {"PCM", "PCM", nullptr, nullptr},
    {"PCM (LPCM)", "PCM", nullptr, nullptr},
    {"PCM big-endian (TWOS)", "PCM", nullptr, nullptr},
    {"PCM little-endian (SOWT)", "PCM", nullptr, nullptr},
    {"PCM 24-bit (IN24)", "PCM", nullptr, nullptr},
    {"PCM/INT/LIT", "PCM", nullptr, nullptr},
    {"PCM/INT/BIG", "PCM", nullptr, nullptr},
    {"DVD Audio (LPCM)", "PCM", nullptr, nullptr},
    {"Linear PCM, little endian", "PCM", nullptr, nullptr},
    // A WAVE format tag that only points to a subformat, named so by both.
    {"Extensible", "Extensible", nullptr, nullptr},
    {"WMA version 2", "WMA", "2", nullptr},
    // Video.
    {"AVC", "AVC", nullptr, nullptr},
    {"H.264/AVC (AVC1)", "AVC", nullptr, nullptr},
    {"MPEG4/ISO/AVC", "AVC", nullptr, nullptr},
    {"MPEG-4 Visual (FMP4)", "MPEG-4 Visual", nullptr, nullptr},
    {"MPEG-4 Visual draft 3 (MP43)", "MPEG-4 Visual", nullptr, nullptr},
    {"MPEG-1 Video", "MPEG Video", "1", nullptr},
    {"MPEG-2 Video", "MPEG Video", "2", nullptr},
    {"Windows Media Video 8 (WMV2)", "WMV2", nullptr, nullptr},
};
// clang-format on

bool Matches(const char* expected, const QJsonValue& value) {
    return expected == nullptr || value.toString() == QLatin1String(expected);
}

} // namespace

bool SameFormatName(const QString& program, const QJsonObject& track) {
    for (const NamePair& pair : kNames) {
        if (program == QLatin1String(pair.program) &&
            track["Format"].toString() == QLatin1String(pair.format) &&
            Matches(pair.version, track["Format_Version"]) && Matches(pair.profile, track["Format_Profile"]))
            return true;
    }
    return false;
}

QString MediaInfoFormatText(const QJsonObject& track) {
    QStringList parts;
    for (const char* key : {"Format", "Format_Version", "Format_Profile"}) {
        const QString value = track[QLatin1String(key)].toString();
        if (!value.isEmpty())
            parts.append(value);
    }
    return parts.join(QStringLiteral(" / "));
}
