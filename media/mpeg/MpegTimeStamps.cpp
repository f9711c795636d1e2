/*
 * Keeps each PES stream's first and last 33-bit time stamps and measures their span across a wrap
 * of the clock.
 */
#include "media/mpeg/MpegTimeStamps.h"

namespace {

constexpr uint64_t kPtsModulus = uint64_t{1} << 33;

} // namespace

uint64_t WrappedClockSpan(uint64_t first, uint64_t last, uint64_t modulus) {
    // For example, first 2^33 − 10 and last 5 give (5 + 2^33 − (2^33 − 10)) mod 2^33 = 15 ticks.
    const uint64_t span = (last % modulus + modulus - first % modulus) % modulus;
    return span < modulus / 2 ? span : 0;
}

void CMpegTimeStamps::Note(uint8_t streamId, uint64_t pts) {
    Slot& slot = m_slots[streamId];
    if (!slot.seen)
        slot.first = pts;
    slot.last = pts;
    slot.seen = true;
}

bool CMpegTimeStamps::Span(uint8_t streamId, uint64_t& ticks) const {
    const Slot& slot = m_slots[streamId];
    ticks = slot.seen ? WrappedClockSpan(slot.first, slot.last, kPtsModulus) : 0;
    return slot.seen;
}
