#pragma once

#include "archive/ZipEntryInfo.h"

#include <QString>
#include <cstddef>
#include <utility>
#include <vector>

// The entries of a central directory by name, in exact UTF-16 order (case matters); a name met twice keeps
// its later header. Filled with Add, then put in order once by Finish: one array instead of a tree node
// per entry.
class ZipEntryList {
public:
    using value_type = std::pair<QString, ZipEntryInfo>;
    using const_iterator = std::vector<value_type>::const_iterator;

    void Add(QString name, const ZipEntryInfo& info) { m_entries.emplace_back(std::move(name), info); }
    // Sorts by name and drops every header but the last of a name.
    void Finish();
    void clear() { m_entries.clear(); }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // The entry of a name, or end(); only after Finish.
    const_iterator find(const QString& name) const;
    size_t count(const QString& name) const { return find(name) != end() ? 1 : 0; }
    // The entry of a name; throws std::out_of_range when there is none.
    const ZipEntryInfo& at(const QString& name) const;

private:
    std::vector<value_type> m_entries;
};
