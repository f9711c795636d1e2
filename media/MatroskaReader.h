#pragma once

#include "media/AbstractProperties.h"
#include "media/MatroskaTags.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// One track of a Matroska file.
struct MKVStream {
    uint64_t trackType = 0; // 1 video, 2 audio
    uint64_t trackNumber = 0;
    uint64_t uid = 0;
    uint64_t defaultDuration = 0; // ns per frame
    double trackTimecodeScale = 0;
    QString name;
    QString language;
    QString codecId;
    QString codecName;
    uint64_t compressionAlgorithm = 0; // 3: header stripping
    uint64_t strippedBytes = 0;        // the stripped bytes as a big-endian number
    int32_t strippedByteCount = 0;
    int32_t nalLengthSize = 4;
    uint64_t pixelWidth = 0;
    uint64_t pixelHeight = 0;
    uint64_t encoderBitRate = 0; // kbit/s, from the encoder settings of the stream
    uint32_t nominalBitRate = 0; // bit/s, from the Vorbis identification header
    std::array<uint8_t, 40> bitmapHeader{};
    uint64_t bitDepth = 0;
    uint64_t channels = 0;
    double samplingFrequency = 0;
    std::array<uint8_t, 18> waveFormat{};
};

// Reader of Matroska and WebM files: the segment information, the first video and audio tracks with the bit
// rates their codec data, encoder settings or muxer's statistics state (the blocks of the first ten clusters
// are scanned for the encoder settings), and the title and year of the file's tags.
class CMKVProperties : public CAbstractProperties {
public:
    using CAbstractProperties::CAbstractProperties;
    bool ReadProperties(const QString& path) override;

    static constexpr int kMaxDepth = 16;
    static constexpr size_t kMaxTracks = 1024;
    static constexpr size_t kMaxTagsElements = 16;

private:
    // Reads elements from the position until it reaches start + size; false when an element read failed.
    bool ReadChildren(uint64_t size, int depth);
    bool ReadElement(uint32_t& id, int depth);
    // One EBML variable-length number; sizes drop the length marker, ids keep it.
    bool ReadVint(uint64_t& value, bool stripMarker);
    bool ReadUnsigned(uint64_t size, uint64_t& value);
    bool ReadUtf8String(uint64_t size, QString& text);
    bool ReadBlock(uint64_t size);
    void ScanNalUnits(MKVStream& track, uint64_t size, uint64_t end);
    bool SkipElement(uint64_t end);
    bool ReadTagsAt(uint64_t segmentOffset);
    void Compose();
    void ComposeTitleAndYear();
    // kbit/s of a track as the muxer's statistics state it; 0 when they do not, or were written by another
    // program than the file.
    int32_t StatedBitRate(const MKVStream& track) const;

    std::vector<MKVStream> m_tracks;
    int32_t m_clustersRead = 0;
    uint64_t m_timecodeScale = 1000000;
    double m_duration = 1e-8;
    // Where the segment's data starts; the seek head's positions count from there.
    uint64_t m_segmentStart = 0;
    bool m_inSegment = false;
    uint32_t m_seekId = 0;
    // Tags elements the seek head points to, and those read, by their offset in the segment.
    std::vector<uint64_t> m_tagsListed;
    std::vector<uint64_t> m_tagsRead;
    QString m_infoTitle;
    QString m_writingApp;
    MatroskaGlobalTags m_globalTags;
    bool m_abandoned = false;
    bool m_stopped = false;
    uint64_t m_steps = 0;
};
