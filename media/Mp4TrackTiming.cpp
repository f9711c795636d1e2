/*
 * Sums a time-to-sample table, entry by entry, into a sample count and a tick length. It also
 * tracks the smallest and largest delta of the middle entries, and an entry counts as middle only
 * once a later one arrives. The rate methods read these sums with a time scale passed at the call,
 * and TrackLengthMs chooses between the header's length and the samples' length. Products use
 * 128-bit values clamped to 64 bits.
 */
#include "media/Mp4TrackTiming.h"

#include "media/NumberText.h"

#include <algorithm>
#include <limits>

namespace {

using Wide = unsigned __int128;

uint64_t Saturate(Wide value) {
    return value > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                        : static_cast<uint64_t>(value);
}

// numerator / denominator rounded half up; 0 for a denominator of 0.
uint64_t RoundedQuotient(Wide numerator, Wide denominator) {
    if (denominator == 0)
        return 0;
    // Adding half the denominator rounds half up, e.g. 7 / 2 becomes 8 / 2 = 4.
    return Saturate((numerator + denominator / 2) / denominator);
}

// Thousandths of a frame per second to the listing's hundredths.
int32_t Hundredths(uint64_t thousandths) {
    // The division drops the last thousandth, e.g. 29970 becomes 2997.
    return SaturateToInt32(thousandths / 10);
}

} // namespace

void CMp4SampleTiming::Add(uint32_t samples, uint32_t delta) {
    if (samples == 0)
        return;
    m_samples = Saturate(static_cast<Wide>(m_samples) + samples);
    m_ticks = Saturate(static_cast<Wide>(m_ticks) + static_cast<Wide>(samples) * delta);
    if (m_entries == 0) {
        m_firstSamples = samples;
        m_firstDelta = delta;
    } else if (m_entries >= 2) {
        // From the third entry on, the entry that was last becomes a middle one and joins min and
        // max. The first entry never joins here.
        Count(m_lastDelta); // no longer the last entry
    }
    m_lastSamples = samples;
    m_lastDelta = delta;
    ++m_entries;
}

void CMp4SampleTiming::Count(uint32_t delta) {
    if (!m_counted) {
        m_minDelta = delta;
        m_maxDelta = delta;
        m_counted = true;
        return;
    }
    m_minDelta = std::min(m_minDelta, delta);
    m_maxDelta = std::max(m_maxDelta, delta);
}

int32_t CMp4SampleTiming::FramesPerSecondTimes100(uint32_t timeScale) const {
    if (m_entries == 0 || timeScale == 0)
        return 0;
    // A copy, so the ends can join the range without changing this object. With entries (1, 2000),
    // (100, 1001), (100, 1001), (1, 500), the range is 1001 alone.
    CMp4SampleTiming range = *this;
    if (m_entries == 1) {
        range.Count(m_firstDelta);
    } else {
        if (m_firstSamples != 1)
            range.Count(m_firstDelta);
        if (m_lastSamples != 1)
            range.Count(m_lastDelta);
        // Two entries of one sample each and no middle entry: the two ends are all there is.
        if (!range.m_counted) {
            range.Count(m_firstDelta);
            range.Count(m_lastDelta);
        }
    }
    const uint32_t minDelta = range.m_minDelta;
    const uint32_t maxDelta = range.m_maxDelta;
    if (minDelta != 0) {
        const double spread =
            static_cast<double>(timeScale) / minDelta - static_cast<double>(timeScale) / maxDelta;
        // The deltas agree, so time scale 30000 with delta 1001 gives 29970 thousandths, listed as
        // 2997.
        if (spread < 0.001)
            return Hundredths(RoundedQuotient(static_cast<Wide>(timeScale) * 1000, maxDelta));
    }
    // Otherwise the mean rate is used; a zero tick length gives 0.
    return Hundredths(RoundedQuotient(static_cast<Wide>(m_samples) * timeScale * 1000, m_ticks));
}

double CMp4SampleTiming::BitsPerSecond(uint64_t bytes, uint32_t timeScale) const {
    if (m_ticks == 0)
        return 0;
    // Example: 1000000 bytes over 8000 ticks at scale 1000 is 8 s, giving 1000000 bit/s.
    return static_cast<double>(bytes) * 8 * timeScale / static_cast<double>(m_ticks);
}

uint64_t TrackLengthMs(const Mp4TrackTimes& times) {
    // Zero and the all-ones values of both widths mean the header duration is unknown.
    const bool headerKnown = times.movieTimeScale != 0 && times.headerDuration != 0 &&
                             times.headerDuration != std::numeric_limits<uint32_t>::max() &&
                             times.headerDuration != std::numeric_limits<uint64_t>::max();
    const uint64_t headerMs =
        headerKnown ? RoundedQuotient(static_cast<Wide>(times.headerDuration) * 1000, times.movieTimeScale)
                    : 0;
    if (times.sampleTicks == 0 || times.mediaTimeScale == 0)
        return headerMs;
    const uint64_t samplesMs =
        RoundedQuotient(static_cast<Wide>(times.sampleTicks) * 1000, times.mediaTimeScale);
    if (!headerKnown)
        return samplesMs;
    // Both in a common unit: samples' ticks x movie scale against header ticks x media scale.
    const Wide samples = static_cast<Wide>(times.sampleTicks) * times.movieTimeScale;
    // headerDuration is at least 1 here, so the subtraction cannot wrap. Example: movie scale
    // 1000, header 10000, media scale 48000 and 480024 ticks give 480024000, which lies within
    // 479952000 to 480048000, so the samples' 10001 ms is returned.
    const Wide low = static_cast<Wide>(times.headerDuration - 1) * times.mediaTimeScale;
    const Wide high = (static_cast<Wide>(times.headerDuration) + 1) * times.mediaTimeScale;
    return samples < low || samples > high ? headerMs : samplesMs;
}
