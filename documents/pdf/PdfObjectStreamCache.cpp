/*
 * Looks up objects inside an inflated stream by number, and keeps inflated streams in a
 * least-recently-used cache bounded by bytes. m_entries maps a file offset to a slot that holds
 * the entry, its charge and its place in m_order, a list with the most recent offset first. Find
 * moves an entry to the front, and Store evicts entries from the back.
 */
#include "documents/pdf/PdfObjectStreamCache.h"

#include <algorithm>

int64_t PdfObjectStream::OffsetOf(int64_t number) const {
    // The binary search needs offsets sorted by number. lower_bound lands on the first pair of
    // that number.
    const auto it =
        std::lower_bound(offsets.begin(), offsets.end(), number,
                         [](const std::pair<int64_t, int64_t>& p, int64_t n) { return p.first < n; });
    return it != offsets.end() && it->first == number ? it->second : -1;
}

size_t PdfObjectStreamCache::Charge(const Entry& entry) {
    // What an entry costs beyond its data: the map node, the order node and the control blocks.
    constexpr size_t kOverhead = 160;
    size_t bytes = kOverhead;
    // An entry without a stream costs only the fixed overhead.
    if (entry.stream) {
        bytes +=
            sizeof(PdfObjectStream) + entry.stream->offsets.capacity() * sizeof(entry.stream->offsets[0]);
        if (entry.stream->data)
            bytes += entry.stream->data->capacity();
    }
    return bytes;
}

const PdfObjectStreamCache::Entry* PdfObjectStreamCache::Find(int64_t offset) {
    const auto it = m_entries.find(offset);
    if (it == m_entries.end())
        return nullptr;
    m_order.splice(m_order.begin(), m_order, it->second.place);
    return &it->second.entry;
}

const PdfObjectStreamCache::Entry& PdfObjectStreamCache::Store(int64_t offset, Entry entry) {
    // A replaced entry's charge is removed before the budget is checked.
    if (const auto it = m_entries.find(offset); it != m_entries.end()) {
        m_bytes -= it->second.bytes;
        m_order.erase(it->second.place);
        m_entries.erase(it);
    }
    // The empty-order guard keeps the new entry even when its charge alone passes the budget.
    while (!m_order.empty() && m_bytes + Charge(entry) > m_budget) {
        const auto oldest = m_entries.find(m_order.back());
        m_bytes -= oldest->second.bytes;
        m_entries.erase(oldest);
        m_order.pop_back();
    }
    m_order.push_front(offset);
    Slot& slot = m_entries[offset];
    slot.bytes = Charge(entry);
    slot.entry = std::move(entry);
    slot.place = m_order.begin();
    m_bytes += slot.bytes;
    return slot.entry;
}

void PdfObjectStreamCache::Clear() {
    m_entries.clear();
    m_order.clear();
    m_bytes = 0;
}
