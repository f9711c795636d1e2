#pragma once

#include <array>
#include <cstdint>

// The sizes of a track's samples (stsz), as a total and the sizes of the last few, so that the bytes of
// the samples before a cut at the end are known without keeping every size.
class CMp4SampleBytes {
public:
    static constexpr uint64_t kTail = 64;

    void Add(uint32_t size);
    // Every sample of the same size (stsz with a sample size).
    void SetConstant(uint32_t size, uint64_t count);

    uint64_t Total() const { return m_total; }
    uint64_t Count() const { return m_count; }
    // The bytes of the first samples; beyond the sizes kept, the total's share of them.
    uint64_t BytesOfFirst(uint64_t samples) const;

private:
    uint64_t m_total = 0;
    uint64_t m_count = 0;
    uint32_t m_constant = 0;
    std::array<uint32_t, kTail> m_tail{}; // a ring: the size of sample i at i % kTail
};

// The bit rate in bit/s of an audio track whose edit starts past its first sample (an encoder's
// priming cut), as mediainfo measures it: the length shown is the samples' from the edit's start (the
// edit's own where it ends more than a movie tick earlier), rounded up to a whole ms; the bytes are those
// of as many samples of the first duration as fill it. 0 when the edit starts at the first sample or a
// value is unknown.
struct Mp4EditedTrack {
    uint64_t editDuration = 0;   // the edits that show media, in movie ticks
    uint32_t movieTimeScale = 0; // mvhd
    uint64_t mediaTime = 0;      // where the first edit that shows media starts, in media ticks
    uint64_t sampleTicks = 0;    // the samples' length, in media ticks
    uint32_t mediaTimeScale = 0; // mdhd
    uint32_t sampleDelta = 0;    // the first time-to-sample entry's delta, in media ticks
};
double EditedBitsPerSecond(const Mp4EditedTrack& track, const CMp4SampleBytes& bytes);
