#pragma once

#include <cstdint>

// The time-to-sample table of a track, gathered entry by entry: its sample count, its length in media
// ticks, and the shortest and longest sample delta apart from a first and a last entry of one sample
// each (a first frame held longer, a last frame cut short).
class CMp4SampleTiming {
public:
    void Add(uint32_t samples, uint32_t delta);

    uint64_t Samples() const { return m_samples; }
    uint64_t Ticks() const { return m_ticks; }
    // The delta of the first entry, 0 when there is none.
    uint32_t FirstDelta() const { return m_firstDelta; }
    // Frames per second times 100 in a media time scale: the time scale over the delta when the deltas
    // agree to a thousandth of a frame per second, else the samples over the table's length; the rate is
    // rounded to thousandths first. 0 when unknown.
    int32_t FramesPerSecondTimes100(uint32_t timeScale) const;
    // The bit rate in bit/s of bytes spread over the table's length in a media time scale; 0 when the
    // length is unknown.
    double BitsPerSecond(uint64_t bytes, uint32_t timeScale) const;

private:
    void Count(uint32_t delta);

    uint64_t m_samples = 0;
    uint64_t m_ticks = 0;
    uint64_t m_entries = 0;
    uint32_t m_firstSamples = 0;
    uint32_t m_firstDelta = 0;
    uint32_t m_lastSamples = 0;
    uint32_t m_lastDelta = 0;
    uint32_t m_minDelta = 0;
    uint32_t m_maxDelta = 0;
    bool m_counted = false; // min and max hold an entry between the first and the last
};

// What a track's headers say of its length.
struct Mp4TrackTimes {
    uint32_t movieTimeScale = 0; // mvhd
    uint64_t headerDuration = 0; // tkhd, in movie ticks
    uint32_t mediaTimeScale = 0; // mdhd
    uint64_t sampleTicks = 0;    // the time-to-sample table's length, in media ticks
};

// The track's length in ms: that of its samples, unless the track header gives another by more than one
// movie tick, which then wins. 0 when neither is known.
uint64_t TrackLengthMs(const Mp4TrackTimes& times);
