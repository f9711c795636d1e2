#pragma once

#include "media/AbstractProperties.h"
#include "media/EbmlReader.h"
#include "media/MatroskaTags.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The bit rates the first frame headers of a track's blocks state, one a block.
struct MkvFrameRates {
    int32_t headers = 0; // headers read
    uint32_t first = 0;  // kbit/s, of the first
    bool varies = false; // a later header states another rate

    // kbit/s that every header read states; 0 where they differ or none was read.
    uint32_t Constant() const { return varies ? 0 : first; }
};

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
    uint64_t channels = 0;              // 0: not stated, the element's default (1)
    double samplingFrequency = 0;       // Hz; 0: not stated, the element's default (8000)
    double outputSamplingFrequency = 0; // Hz, after SBR; 0 when not stated
    uint32_t aacSampleRate = 0;         // Hz, after SBR, of an AAC decoder configuration
    MkvFrameRates frameRates;           // of MPEG audio and AC-3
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
    static constexpr int32_t kMaxClusters = 10;
    // MPEG audio frames whose rates must agree for a constant rate.
    static constexpr int32_t kFrameHeadersCompared = 8;

private:
    // Reads elements from the position until end; false when the walk ended early.
    bool ReadChildren(uint64_t end, int depth);
    // One element of the walk, the file at its data; false ends the walk.
    bool ReadElement(const EbmlElement& header, int depth);
    // One EBML variable-length number; sizes drop the length marker, ids keep it.
    bool ReadVint(uint64_t& value, bool stripMarker);
    bool ReadUnsigned(uint64_t size, uint64_t& value);
    bool ReadUtf8String(uint64_t size, QString& text);
    bool ReadBlock(const EbmlElement& block);
    void ScanNalUnits(MKVStream& track, uint64_t size, uint64_t end);
    // Passes over the lace sizes of a block with these flags, to its first frame.
    bool SkipLacing(uint8_t flags, uint64_t end);
    // The bit rate of the MPEG audio frame that starts a block of the track.
    void ReadAudioFrameHeader(MKVStream& track, uint8_t flags, uint64_t end);
    bool ReadTagsAt(uint64_t segmentOffset);
    void Compose();
    void ComposeTitleAndYear();
    // The muxer's statistics of a track; null when there are none, or they were written by another program
    // than the file.
    const MatroskaTrackStatistics* StatedStatistics(const MKVStream& track) const;
    // kbit/s of a track as the muxer's statistics state it; 0 when they do not.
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
