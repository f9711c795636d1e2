#pragma once

#include "archive/ZipEntryInfo.h"

#include <QString>
#include <cstddef>
#include <utility>
#include <vector>

// The entries of a central directory by name, in exact UTF-16 order (case matters); a name met twice keeps
// its later header, and the earlier ones are kept apart for a caller that wants every header. Filled
// with Add, then put in order once by Finish: one array instead of a tree node per entry.
class ZipEntryList {
public:
    using value_type = std::pair<QString, ZipEntryInfo>;
    using const_iterator = std::vector<value_type>::const_iterator;

    void Add(QString name, const ZipEntryInfo& info) { m_entries.emplace_back(std::move(name), info); }
    // The entry added index-th; only before Finish.
    ZipEntryInfo& InfoAt(size_t index) { return m_entries[index].second; }
    // Sorts by name and moves every header but the last of a name to Superseded().
    void Finish();
    void clear() {
        m_entries.clear();
        m_superseded.clear();
    }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // The entry of a name, or end(); only after Finish.
    const_iterator find(const QString& name) const;
    size_t count(const QString& name) const { return find(name) != end() ? 1 : 0; }
    // The entry of a name; throws std::out_of_range when there is none.
    const ZipEntryInfo& at(const QString& name) const;
    // The headers a later header of the same name replaced: by name, then in the order read.
    const std::vector<value_type>& Superseded() const { return m_superseded; }

private:
    std::vector<value_type> m_entries;
    std::vector<value_type> m_superseded;
};
