// NetValue's wire encoding: every type survives the trip with its type, and hostile bytes
// are refused instead of read.
#include "platform/net/wire.h"

#include <gtest/gtest.h>

#include <optional>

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

TEST(NetValueWire, DecodingIntoAReusedValueGivesExactlyTheNewValue) {
    // A value decoded into one that held something else (of the same shape, or not) must
    // come out as if decoded fresh: no stale keys, elements or types.
    const NetValue killFeed(NetTable{{"gun", 3}, {"hs", true}, {"killer", "Ann"}});
    const std::vector<std::pair<NetValue, NetValue>> cases = {
        {killFeed, NetValue(NetTable{{"gun", 4}, {"hs", false}, {"killer", "Bob"}})},
        {killFeed, NetValue(NetTable{{"gun", 4}, {"killer", "Bob"}})},              // a key fewer
        {killFeed, NetValue(NetTable{{"gun", 4}, {"hs", 1}, {"zz", "x"}})},         // other keys
        {killFeed, NetValue(NetTable{{"gun", "3"}, {"hs", true}, {"killer", 7}})},  // types
        {NetValue(NetArray{NetValue(1), NetValue("a"), NetValue(2.5)}),
         NetValue(NetArray{NetValue(Vec3{1, 2, 3})})},  // shorter
        {NetValue(NetArray{NetValue(1)}),
         NetValue(NetArray{NetValue(NetArray{NetValue(1)}), NetValue(NetTable{})})},
        {NetValue("a long string that owns its storage"), NetValue("short")},
        {NetValue(NetTable{{"t", NetValue(NetTable{{"a", 1}, {"b", 2}})}}),
         NetValue(NetTable{{"t", NetValue(NetTable{{"b", 2}})}})},  // nested key fewer
        {killFeed, NetValue()},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before.toString() + " then " + after.toString());
        NetValue into = before;
        ASSERT_TRUE(decodeValueInto(encodeValue(after), into));
        EXPECT_EQ(into, after);
        EXPECT_EQ(into.type(), after.type());
    }
    // Duplicate keys on the wire: the last one wins, as in a fresh decode.
    std::vector<std::uint8_t> dup;
    WireWriter(dup).map(3).str("gun").value(1).str("hs").value(true).str("gun").value(9);
    NetValue into = killFeed;
    ASSERT_TRUE(decodeValueInto(dup, into));
    EXPECT_EQ(into, NetValue(NetTable{{"gun", 9}, {"hs", true}}));
}

TEST(WireCursor, IntegersReadInEveryWidth) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint64_t> asUint;
        std::optional<std::int64_t> asInt;
    };
    const Case cases[] = {
        {{0x05}, 5, 5},
        {{0xff}, std::nullopt, -1},  // negative fixint
        {{0xd0, 0x05}, 5, 5},        // a signed byte holding 5
        {{0xd0, 0xfb}, std::nullopt, -5},
        {{0xcd, 0x01, 0x00}, 256, 256},
        {{0xd2, 0xff, 0xff, 0xff, 0xfe}, std::nullopt, -2},
        {{0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         ~std::uint64_t(0),
         std::nullopt},                                    // too big for a signed 64
        {{0xce, 0x00, 0x01}, std::nullopt, std::nullopt},  // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.bytes[0]));
        WireCursor u(c.bytes), i(c.bytes);
        EXPECT_EQ(u.readUint(), c.asUint);
        EXPECT_EQ(i.readInt(), c.asInt);
        if (c.asUint) {
            EXPECT_TRUE(u.atEnd());
        }
    }
}

TEST(WireCursor, CountsBeyondTheBytesAreRefusedAtOnce) {
    // A header claiming more elements than bytes left is refused before any is read.
    const std::vector<std::uint8_t> bigArray = {0xdd, 0x7f, 0xff, 0xff, 0xff, 0xc0};
    const std::vector<std::uint8_t> bigMap = {0xdf, 0x00, 0x00, 0x00, 0x02, 0xc0, 0xc0, 0xc0};
    WireCursor a(bigArray), m(bigMap);
    EXPECT_FALSE(a.readArray());
    EXPECT_FALSE(m.readMap());
    EXPECT_EQ(a.remaining(), bigArray.size()) << "a refused read leaves the cursor in place";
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
