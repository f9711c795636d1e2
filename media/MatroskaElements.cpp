/*
 * Gives the element table and finds an entry by id, through a map from id to entry that is built
 * from kMatroskaElements on the first lookup.
 */
#include "media/MatroskaElements.h"

#include <unordered_map>

const MKVElements* MatroskaElements() {
    return kMatroskaElements;
}

const MKVElements* FindMatroskaElement(uint32_t id) {
    // Where two entries share an id, emplace keeps the first one.
    static const std::unordered_map<uint32_t, const MKVElements*> lookup = [] {
        std::unordered_map<uint32_t, const MKVElements*> map;
        for (const MKVElements& e : kMatroskaElements)
            map.emplace(e.id, &e);
        return map;
    }();
    const auto it = lookup.find(id);
    return it == lookup.end() ? nullptr : it->second;
}
