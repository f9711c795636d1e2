#pragma once

#include <cstdint>
#include <utility>

// Where an object lies by the cross-reference entries read so far: at an offset in the file, in the
// object stream at an offset, or nowhere yet. An entry once stored never changes, so reading the object
// at the same place always gives the same.
struct PdfObjectPlace {
    enum class Kind { kUnknown, kInFile, kInObjectStream };
    Kind kind = Kind::kUnknown;
    int64_t number = -1; // the object's
    int64_t stream = -1; // the number of the object stream that holds it, when one does
    int64_t offset = -1; // of the object in the file, or of its object stream

    bool operator==(const PdfObjectPlace&) const = default;
};

// What one step of the walk over the sections (encryption, information, catalog, page tree, metadata)
// took from its object, with the place it read it at: a step that finds its object at the same place
// after an older section takes this again rather than reading the object again.
template <typename Outcome> class PdfStepMemo {
public:
    // The outcome read at place, or nullptr when the last read was elsewhere or there was none.
    const Outcome* Find(const PdfObjectPlace& place) const {
        return m_held && m_place == place ? &m_outcome : nullptr;
    }
    const Outcome& Store(const PdfObjectPlace& place, Outcome outcome) {
        m_place = place;
        m_outcome = std::move(outcome);
        m_held = true;
        return m_outcome;
    }
    void Clear() {
        m_outcome = Outcome();
        m_held = false;
    }

private:
    PdfObjectPlace m_place;
    Outcome m_outcome{};
    bool m_held = false;
};
