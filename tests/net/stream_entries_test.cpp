// The stream entries a client sends: slots and their value arrays are reused from send to
// send, so what one send wrote must never leak into the next.
#include <gtest/gtest.h>

#include "platform/net/client_types.h"

namespace net {
namespace {

TEST(StreamEntries, ReusedSlotsStartEmptyAndDroppingKeepsTheOrder) {
    StreamEntries out;
    for (ViewId id : {1, 2, 3, 4}) {
        NetArray& values = out.add(id);
        values.emplace_back(std::int32_t(id));
        values.emplace_back(std::int32_t(id * 10));
    }
    out.eraseIf([](const StreamEntry& e) { return e.viewId % 2 == 0; });
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].viewId, 1);
    EXPECT_EQ(out[1].viewId, 3);
    EXPECT_EQ(out[1].values.size(), 2u);
    EXPECT_EQ(out[1].values[1], NetValue(std::int32_t(30)));

    out.clear();
    EXPECT_TRUE(out.empty());
    // Every slot comes back cleared, the dropped ones included.
    for (ViewId id : {7, 8, 9, 10}) EXPECT_TRUE(out.add(id).empty()) << id;
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3].viewId, 10);
}

}  // namespace
}  // namespace net
