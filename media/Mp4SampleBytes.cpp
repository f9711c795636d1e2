/*
 * Keeps a running total and count of sample sizes, with only the last kTail sizes kept in a ring.
 * BytesOfFirst uses these to get the bytes of a leading run of samples. EditedBitsPerSecond
 * divides those bytes by the length the edit shows.
 */
#include "media/Mp4SampleBytes.h"

#include <algorithm>
#include <cmath>

void CMp4SampleBytes::Add(uint32_t size) {
    m_tail[m_count % kTail] = size;
    m_total += size;
    ++m_count;
}

void CMp4SampleBytes::SetConstant(uint32_t size, uint64_t count) {
    m_constant = size;
    m_count = count;
    m_total = static_cast<uint64_t>(size) * count;
}

uint64_t CMp4SampleBytes::BytesOfFirst(uint64_t samples) const {
    if (samples >= m_count)
        return m_total;
    if (m_constant != 0)
        return samples * m_constant;
    const uint64_t cut = m_count - samples;
    // More than kTail samples are cut, so their own sizes are gone and the total is shared out in
    // proportion. For example, 1000 bytes over 100 samples with the first 20 kept gives 200.
    if (cut > kTail)
        return static_cast<uint64_t>(static_cast<double>(m_total) * static_cast<double>(samples) /
                                     static_cast<double>(m_count));
    uint64_t bytes = m_total;
    // At most kTail samples are cut, so each sample from samples up still owns its ring slot. For
    // example, a count of 100 with 90 kept subtracts slots 26 to 35.
    for (uint64_t i = samples; i < m_count; ++i)
        bytes -= m_tail[i % kTail];
    return bytes;
}

double EditedBitsPerSecond(const Mp4EditedTrack& track, const CMp4SampleBytes& bytes) {
    if (track.editDuration == 0 || track.movieTimeScale == 0 || track.mediaTime == 0 ||
        track.mediaTime >= track.sampleTicks || track.mediaTimeScale == 0 || track.sampleDelta == 0)
        return 0;
    const double shown = static_cast<double>(track.sampleTicks - track.mediaTime) / track.mediaTimeScale;
    const double edit = static_cast<double>(track.editDuration) / track.movieTimeScale;
    const double tick = 1.0 / track.movieTimeScale;
    // Example: a 9 s edit at scale 1000 against 9.9787 s shown gives 9.001 < 9.9787, so 9 s is
    // used. The 1e-6 stops a value already on a whole ms from rising by one.
    const double seconds = std::ceil((edit + tick < shown ? edit : shown) * 1000 - 1e-6) / 1000;
    if (seconds <= 0)
        return 0;
    const double samples = std::round(seconds * track.mediaTimeScale / track.sampleDelta);
    const uint64_t covered =
        samples >= static_cast<double>(bytes.Count()) ? bytes.Count() : static_cast<uint64_t>(samples);
    return static_cast<double>(bytes.BytesOfFirst(covered)) * 8 / seconds;
}
