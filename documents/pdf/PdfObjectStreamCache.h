#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// An inflated object stream: its data (a blank appended), where its first object starts and the offsets
// of its objects from there, sorted by object number (the first listed of a number wins).
struct PdfObjectStream {
    std::shared_ptr<const std::vector<uint8_t>> data;
    int64_t first = 0;
    std::vector<std::pair<int64_t, int64_t>> offsets;

    // The offset of object number from the first object, or -1 when the stream does not list it.
    int64_t OffsetOf(int64_t number) const;
};

// Object streams read from one file, keyed by the offset of their object in the file, with the object
// number their header gives: one read per offset however many numbers lead there. An entry may hold no
// stream (one that cannot be used). The bytes held stay below a budget; the least recently used entry
// goes first.
class PdfObjectStreamCache {
public:
    struct Entry {
        int64_t number = -1; // from the object's header; -1 when the header could not be read
        std::shared_ptr<const PdfObjectStream> stream;
    };

    explicit PdfObjectStreamCache(size_t budgetBytes = kDefaultBudget) : m_budget(budgetBytes) {}

    // The entry for offset, now the most recently used; nullptr when there is none.
    const Entry* Find(int64_t offset);
    // Stores the entry for offset (replacing one there) and drops the least recently used entries
    // while the bytes held pass the budget; the entry just stored always stays.
    const Entry& Store(int64_t offset, Entry entry);
    void Clear();

    size_t BytesHeld() const { return m_bytes; }
    size_t Entries() const { return m_entries.size(); }

    static constexpr size_t kDefaultBudget = 4u << 20;

private:
    using Order = std::list<int64_t>; // offsets, most recently used first
    struct Slot {
        Entry entry;
        size_t bytes = 0;
        Order::iterator place;
    };
    static size_t Charge(const Entry& entry);

    std::unordered_map<int64_t, Slot> m_entries;
    Order m_order;
    size_t m_bytes = 0;
    size_t m_budget;
};
