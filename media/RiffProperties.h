#pragma once

#include "media/AbstractProperties.h"

// Reader of RIFF files: WAVE audio (also as RF64) and AVI video.
class CRiffProperties : public CAbstractProperties {
public:
    using CAbstractProperties::CAbstractProperties;
    // Opens the file, parses it and closes it; the parse result, false when the file cannot be opened.
    bool ReadProperties(const QString& path) override;

private:
    bool ParseRiff();
    bool ParseWave();
    bool ParseAvi(uint32_t riffSize);
    // The texts of a LIST/INFO list whose chunks end at end.
    bool ReadInfo(uint64_t end);
    // A text chunk's value, cut at its first NUL and trimmed; false, target untouched, when none was read
    // (a chunk of 1024 bytes or more is skipped unread).
    bool ReadText(uint64_t paddedSize, QString& target);
    // Audio format text of a format tag, when still empty.
    void SetAudioName(uint16_t tag);
    // Audio format text of an extensible format by its subformat's tag, else "Extensible", when still empty.
    void SetExtensibleName(uint16_t subformatTag);
    // The bit rate (kbit/s) that the MPEG audio frames starting the stream's chunks all state, from the
    // movie data at the file's position on; 0 where they differ or too few are found.
    uint32_t ConstantMpegAudioRate(uint64_t moviEnd, uint32_t stream);
    bool ReadLE32(uint32_t& value);
    bool ExpectId(uint32_t id);

    QString m_path;
};

// Reads a WAVE, RF64 or AVI file into the records.
void ReadRiffProperties(const QString& path, const CAmPropertyRecords& records,
                        const CAmReadContext& context);
