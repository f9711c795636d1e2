#include "media/Mp4SampleStarts.h"

#include <cstddef>

void CMp4SampleStarts::AddChunkOffset(uint64_t offset) {
    if (WantsChunks())
        m_chunks.push_back(offset);
}

void CMp4SampleStarts::AddChunkRun(uint32_t firstChunk, uint32_t samplesPerChunk) {
    // Runs that start past the chunks kept place none of the first samples.
    if (firstChunk != 0 && firstChunk <= kSamples && m_runs.size() < kSamples)
        m_runs.push_back(Run{firstChunk, samplesPerChunk});
}

void CMp4SampleStarts::AddSampleSize(uint32_t size) {
    if (WantsSizes())
        m_sizes.push_back(size);
}

std::vector<uint64_t> CMp4SampleStarts::Starts() const {
    std::vector<uint64_t> starts;
    size_t run = 0;
    uint32_t perChunk = 0;
    for (size_t chunk = 0; chunk < m_chunks.size() && starts.size() < kSamples; ++chunk) {
        // The run of a chunk is the last that starts at or before it (chunks counted from 1).
        while (run < m_runs.size() && m_runs[run].firstChunk <= chunk + 1) {
            perChunk = m_runs[run].samplesPerChunk;
            ++run;
        }
        uint64_t offset = m_chunks[chunk];
        for (uint32_t i = 0; i < perChunk && starts.size() < kSamples; ++i) {
            const size_t sample = starts.size();
            if (m_constantSize == 0 && sample >= m_sizes.size())
                return starts;
            starts.push_back(offset);
            offset += m_constantSize != 0 ? m_constantSize : m_sizes[sample];
        }
    }
    return starts;
}
