/*
 * Puts the entries that Add collected in name order once, moving every header but the last of a
 * name aside. After that, find and at look names up by binary search over one sorted array.
 */
#include "archive/ZipEntryList.h"

#include <algorithm>
#include <stdexcept>

namespace {

bool NameLess(const ZipEntryList::value_type& a, const ZipEntryList::value_type& b) {
    return a.first < b.first;
}

} // namespace

void ZipEntryList::Finish() {
    std::stable_sort(m_entries.begin(), m_entries.end(), NameLess);
    // Of each run of one name, the last header read is kept.
    m_superseded.clear();
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Example: headers read as b1, a, b2 sort stably to a, b1, b2. b1 goes to m_superseded,
        // and a and b2 close up to slots 0 and 1.
        if (i + 1 < m_entries.size() && m_entries[i + 1].first == m_entries[i].first) {
            m_superseded.push_back(std::move(m_entries[i]));
            continue;
        }
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
}

ZipEntryList::const_iterator ZipEntryList::find(const QString& name) const {
    const auto it =
        std::lower_bound(m_entries.begin(), m_entries.end(), name,
                         [](const value_type& entry, const QString& key) { return entry.first < key; });
    // lower_bound gives the first name not less than the key; only an equal name counts as found.
    return it != m_entries.end() && it->first == name ? it : m_entries.end();
}

const ZipEntryInfo& ZipEntryList::at(const QString& name) const {
    const auto it = find(name);
    if (it == m_entries.end())
        throw std::out_of_range("no ZIP entry of that name");
    return it->second;
}
