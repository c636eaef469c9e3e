// The record ring behind the audio and animator records: oldest first, the oldest slot
// reused past its capacity.
#include "platform/engine/record_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RecordRing, KeepsTheLatestRecordsOldestFirst) {
    engine::RecordRing<int, 3> ring;
    EXPECT_TRUE(ring.empty());
    for (int i = 1; i <= 5; ++i) ring.push_back(i);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring.front(), 3);
    EXPECT_EQ(ring.back(), 5);
    EXPECT_EQ(std::vector<int>(ring.begin(), ring.end()), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ring.end() - ring.begin(), 3);
    ring.clear();
    EXPECT_TRUE(ring.empty());
}

TEST(RecordRing, ANewRecordReusesTheOldestSlotsStorage) {
    engine::RecordRing<std::string, 2> ring;
    ring.push().assign(64, 'a');
    ring.push().assign(64, 'b');
    const char* storage = ring.front().data();
    std::string& reused = ring.push();  // the oldest slot, with its 64 characters
    EXPECT_EQ(reused.data(), storage);
    reused.assign("short");
    EXPECT_EQ(ring.back(), "short");
    EXPECT_EQ(ring.front(), std::string(64, 'b'));
}
