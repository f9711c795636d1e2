#pragma once

#include <cstdint>

// The bytes that the streams of one kind (cross-reference or object streams) may decode to in one file,
// in all: each stream decodes within what is left, so the work a file costs stays bounded however many
// streams it holds and however its sections and references lead to them.
class PdfDecodeBudget {
public:
    explicit PdfDecodeBudget(int64_t total) : m_total(total) {}

    int64_t Left() const { return m_total - m_spent; }
    int64_t Spent() const { return m_spent; }
    // How many streams were decoded (or began to be).
    int Streams() const { return m_streams; }
    void CountStream() { ++m_streams; }
    void Spend(int64_t bytes) { m_spent += bytes; }
    void Reset() {
        m_spent = 0;
        m_streams = 0;
    }

private:
    int64_t m_total;
    int64_t m_spent = 0;
    int m_streams = 0;
};
