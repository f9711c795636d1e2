#pragma once

#include <cstdint>
#include <vector>

// Where the first samples of a track start in the file, from its sample tables: the first chunk
// offsets (stco, co64), the sample-to-chunk runs (stsc) and the first sample sizes (stsz). Only the
// first kSamples samples are kept, so the cost stays that of reading the tables.
class CMp4SampleStarts {
public:
    static constexpr uint32_t kSamples = 17;

    // The tables in any order; chunk offsets and sizes in their order in the table.
    void AddChunkOffset(uint64_t offset);
    void AddChunkRun(uint32_t firstChunk, uint32_t samplesPerChunk);
    void AddSampleSize(uint32_t size);
    // The one size of every sample, when the table states one (stsz with a sample size).
    void SetConstantSize(uint32_t size) { m_constantSize = size; }

    // Whether the table still wants chunk offsets or sample sizes.
    bool WantsChunks() const { return m_chunks.size() < kSamples; }
    bool WantsSizes() const { return m_sizes.size() < kSamples; }

    // The file offsets of the first samples, as far as the tables place them.
    std::vector<uint64_t> Starts() const;

private:
    struct Run {
        uint32_t firstChunk;
        uint32_t samplesPerChunk;
    };
    std::vector<uint64_t> m_chunks;
    std::vector<Run> m_runs;
    std::vector<uint32_t> m_sizes;
    uint32_t m_constantSize = 0;
};
