#include "media/mpeg/MpegTimeStamps.h"

#include <algorithm>

void CMpegTimeStamps::Note(uint8_t streamId, uint64_t pts) {
    Slot& slot = m_slots[streamId];
    if (!slot.seen) {
        slot.first = pts;
        slot.seen = true;
    } else {
        slot.last = pts;
    }
}

uint64_t CMpegTimeStamps::LongestSpanMs() const {
    uint64_t longest = 0;
    for (const Slot& slot : m_slots) {
        if (slot.seen && slot.last > slot.first)
            longest = std::max(longest, (slot.last - slot.first) / 90);
    }
    return longest;
}
