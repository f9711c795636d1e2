#include "documents/pdf/PdfObjectStreamCache.h"

#include <gtest/gtest.h>

namespace {

PdfObjectStreamCache::Entry StreamOf(int64_t number, size_t bytes) {
    auto stream = std::make_shared<PdfObjectStream>();
    stream->data = std::make_shared<const std::vector<uint8_t>>(bytes, uint8_t{' '});
    stream->offsets = {{number + 1, 0}, {number + 2, 10}};
    return {number, std::move(stream)};
}

// Room for two streams of 10,000 bytes: a third pushes out the one used least recently, a lookup
// counting as a use; an entry larger than the budget still stays while it is the newest.
TEST(PdfObjectStreamCache, KeepsTheRecentlyUsedWithinItsBudget) {
    PdfObjectStreamCache cache(25000);
    cache.Store(100, StreamOf(1, 10000));
    cache.Store(200, StreamOf(2, 10000));
    ASSERT_NE(cache.Find(100), nullptr); // 200 is now the least recently used
    cache.Store(300, StreamOf(3, 10000));
    EXPECT_EQ(cache.Entries(), 2u);
    EXPECT_EQ(cache.Find(200), nullptr);
    ASSERT_NE(cache.Find(100), nullptr);
    EXPECT_EQ(cache.Find(100)->number, 1);
    EXPECT_EQ(cache.Find(100)->stream->OffsetOf(3), 10);
    EXPECT_EQ(cache.Find(100)->stream->OffsetOf(4), -1);
    EXPECT_LE(cache.BytesHeld(), 25000u);

    cache.Store(400, StreamOf(4, 40000));
    EXPECT_EQ(cache.Entries(), 1u);
    EXPECT_NE(cache.Find(400), nullptr);
    // An entry without a stream (one that could not be used) is kept too, and costs little.
    cache.Store(500, {7, nullptr});
    ASSERT_NE(cache.Find(500), nullptr);
    EXPECT_EQ(cache.Find(500)->number, 7);
    EXPECT_EQ(cache.Find(500)->stream, nullptr);
    cache.Clear();
    EXPECT_EQ(cache.BytesHeld(), 0u);
    EXPECT_EQ(cache.Find(400), nullptr);
}

} // namespace
