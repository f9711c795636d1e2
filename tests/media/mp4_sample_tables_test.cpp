// Where the sample tables place a track's first samples, and the bytes its edits show.
#include "media/Mp4SampleBytes.h"
#include "media/Mp4SampleStarts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ChunkRun {
    uint32_t firstChunk;
    uint32_t samplesPerChunk;
};

TEST(Mp4SampleStarts, PlacesSamplesByChunkRunsAndSizes) {
    const struct {
        const char* name;
        std::vector<uint64_t> chunks;
        std::vector<ChunkRun> runs;
        std::vector<uint32_t> sizes;
        uint32_t constantSize;
        std::vector<uint64_t> starts;
    } cases[] = {
        // Two samples in the first chunk, one in each after it (the video lies between).
        {"interleaved", {100, 1000, 2000}, {{1, 2}, {2, 1}}, {10, 11, 12, 13}, 0, {100, 110, 1000, 2000}},
        {"constant size", {100, 500}, {{1, 3}}, {}, 4, {100, 104, 108, 500, 504, 508}},
        // The sizes end before the chunks do: no place for the samples after them.
        {"sizes short", {100, 500}, {{1, 2}}, {7, 8, 9}, 0, {100, 107, 500}},
        {"no runs", {100}, {}, {5}, 0, {}},
        // A run that starts at chunk 0 is no run.
        {"chunk zero", {100}, {{0, 1}}, {5}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMp4SampleStarts starts;
        for (const uint64_t chunk : c.chunks)
            starts.AddChunkOffset(chunk);
        for (const ChunkRun& run : c.runs)
            starts.AddChunkRun(run.firstChunk, run.samplesPerChunk);
        for (const uint32_t size : c.sizes)
            starts.AddSampleSize(size);
        starts.SetConstantSize(c.constantSize);
        EXPECT_EQ(starts.Starts(), c.starts);
    }
}

TEST(Mp4SampleStarts, KeepsOnlyTheFirstSamples) {
    CMp4SampleStarts starts;
    for (uint32_t i = 0; i < 1000; ++i) {
        starts.AddChunkOffset(i * 100);
        starts.AddSampleSize(10);
    }
    starts.AddChunkRun(1, 1);
    EXPECT_FALSE(starts.WantsChunks());
    EXPECT_FALSE(starts.WantsSizes());
    const std::vector<uint64_t> placed = starts.Starts();
    ASSERT_EQ(placed.size(), CMp4SampleStarts::kSamples);
    EXPECT_EQ(placed.back(), (CMp4SampleStarts::kSamples - 1) * 100);
}

TEST(Mp4SampleBytes, FirstSamplesLeaveOutTheLast) {
    CMp4SampleBytes bytes;
    for (uint32_t i = 1; i <= 100; ++i)
        bytes.Add(i);
    EXPECT_EQ(bytes.Total(), 5050u);
    EXPECT_EQ(bytes.BytesOfFirst(100), 5050u);
    EXPECT_EQ(bytes.BytesOfFirst(200), 5050u);
    EXPECT_EQ(bytes.BytesOfFirst(99), 4950u);
    EXPECT_EQ(bytes.BytesOfFirst(40), 820u); // 60 cut, all kept: 1 + ... + 40
    // Beyond the sizes kept, the total's share.
    EXPECT_EQ(bytes.BytesOfFirst(20), 1010u);

    CMp4SampleBytes constant;
    constant.SetConstant(4, 1000);
    EXPECT_EQ(constant.BytesOfFirst(10), 40u);
}

TEST(Mp4SampleBytes, EditedRate) {
    // Opus at 48 kHz: 51 samples of 20 ms, the last of 312 ticks and 307 bytes; the edit starts 312
    // ticks in and shows 1 s: the first 50 samples over it, 55.6 kbit/s as mediainfo reads it.
    CMp4SampleBytes opus;
    for (int i = 0; i < 50; ++i)
        opus.Add(139);
    opus.Add(307);
    EXPECT_DOUBLE_EQ(EditedBitsPerSecond(Mp4EditedTrack{1000, 1000, 312, 48312, 48000, 960}, opus),
                     50.0 * 139 * 8);
    // An edit shorter than the samples by less than a movie tick (1018 ms for 1018.67): the samples'
    // length rounded up, 1.019 s.
    CMp4SampleBytes ac3;
    ac3.SetConstant(384, 32);
    EXPECT_DOUBLE_EQ(EditedBitsPerSecond(Mp4EditedTrack{1018, 1000, 256, 32 * 1536, 48000, 1536}, ac3),
                     12288.0 * 8 / 1.019);
    // An edit that ends half-way: its own length, and the samples that fill it.
    EXPECT_DOUBLE_EQ(EditedBitsPerSecond(Mp4EditedTrack{512, 1000, 256, 32 * 1536, 48000, 1536}, ac3),
                     16.0 * 384 * 8 / 0.512);
    // An edit from the first sample, no edit, or no time scale: no rate.
    EXPECT_EQ(EditedBitsPerSecond(Mp4EditedTrack{1000, 1000, 0, 48312, 48000, 960}, opus), 0);
    EXPECT_EQ(EditedBitsPerSecond(Mp4EditedTrack{0, 1000, 312, 48312, 48000, 960}, opus), 0);
    EXPECT_EQ(EditedBitsPerSecond(Mp4EditedTrack{1000, 0, 312, 48312, 48000, 960}, opus), 0);
    EXPECT_EQ(EditedBitsPerSecond(Mp4EditedTrack{1000, 1000, 312, 48312, 48000, 0}, opus), 0);
}

} // namespace
