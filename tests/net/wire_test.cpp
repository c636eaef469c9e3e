// NetValue's wire encoding: every type survives the trip with its type, and hostile bytes
// are refused instead of read.
#include "platform/net/wire.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(NetValueWire, EveryTypeRoundTripsWithItsType) {
    const std::vector<NetValue> values = {
        NetValue(),
        NetValue(true),
        NetValue(std::uint8_t(200)),
        NetValue(-7),
        NetValue(std::int64_t(1) << 40),
        NetValue(std::int64_t(3)),  // a small long stays a long
        NetValue(2.0f),             // an integral float stays a float
        NetValue(0.1),
        NetValue("Team1"),
        NetValue(Vec3{1.5f, -2, 3}),
        NetValue(Quat{0, 0.7071f, 0, 0.7071f}),
        NetValue(NetArray{NetValue(1), NetValue("a"), NetValue(NetArray{})}),
        NetValue(NetValue::Bytes{0, 1, 255}),
        NetValue(PlayerRef{3}),
        NetValue(NetTable{{"k", NetValue(NetTable{{"deep", 1.f}})}, {"", NetValue()}}),
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.toString());
        auto back = decodeValue(encodeValue(v));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type(), v.type());
        EXPECT_EQ(*back, v);
    }
}

TEST(NetValueWire, HostileBytesAreRefused) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},                                    // nothing
        {0xc1},                                // the never-used byte
        {0x92, 0x01},                          // array cut short
        {0xdd, 0xff, 0xff, 0xff, 0xff},        // a length with nothing behind it
        {0xdb, 0x7f, 0xff, 0xff, 0xff, 0x61},  // a string claiming 2 GB
        {0x01, 0x02},                          // two values where one is expected
        {0xd4, 0x01, 0x00},                    // a Vector3 of one byte
        {0x81, 0x01, 0x02},                    // a table with a number as key
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeValue(c)) << "case of " << c.size() << " bytes";
        if (!c.empty() && c[0] != 0xd4 && c[0] != 0x81) {
            EXPECT_FALSE(isWellFormed(c, 16));
        }
    }
    std::vector<std::uint8_t> deep(40, 0x91);  // arrays nested 40 deep
    deep.push_back(0xc0);
    EXPECT_FALSE(decodeValue(deep, 16));
    EXPECT_FALSE(isWellFormed(deep, 16));
    EXPECT_TRUE(isWellFormed(deep, 64));
}

TEST(NetValue, LenientReadersFallBack) {
    EXPECT_EQ(NetValue(std::uint8_t(5)).asInt(), 5);
    EXPECT_EQ(NetValue("x").asInt(-1), -1);
    EXPECT_FLOAT_EQ(NetValue(3).asFloat(), 3.f);
    EXPECT_EQ(NetValue(1).asString("none"), "none");
}

TEST(ServerTime, DifferencesSurviveTheWrap) {
    EXPECT_EQ(serverTimeDiff(5u, 0xfffffffbu), 10);
    EXPECT_EQ(serverTimeDiff(0xfffffffbu, 5u), -10);
}

}  // namespace
}  // namespace net
