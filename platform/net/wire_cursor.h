// WireCursor: reads the room service's msgpack bytes front to back without building
// anything. Strings and byte strings come back as views into the bytes, so decoding a
// message allocates nothing; every count is checked against the bytes left before it is
// believed, so a forged length costs nothing either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace net {

class WireCursor {
  public:
    // What the next value is, from its first byte alone.
    enum class Kind : std::uint8_t {
        End,      // no bytes left
        Invalid,  // the never-used byte 0xc1
        Nil,
        Bool,
        Uint,  // an integer >= 0, in any width
        Int,   // a negative integer
        Float32,
        Float64,
        Str,
        Bin,
        Array,
        Map,
        Ext,
    };

    struct Ext {
        std::int8_t type = 0;
        std::span<const std::uint8_t> data;
    };

    WireCursor() = default;
    explicit WireCursor(std::span<const std::uint8_t> bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool atEnd() const { return p_ == end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
    const std::uint8_t* position() const { return p_; }
    Kind peek() const;

    // Each reader advances past the value only when it is of the asked kind and complete;
    // otherwise it returns nothing and the cursor stays where it was.
    bool readNil();
    std::optional<bool> readBool();
    std::optional<std::uint64_t> readUint();  // integers >= 0 of any width
    std::optional<std::int64_t> readInt();    // integers that fit 64 signed bits
    std::optional<float> readFloat32();
    std::optional<double> readFloat64();
    std::optional<std::string_view> readStr();
    std::optional<std::span<const std::uint8_t>> readBin();
    std::optional<std::uint32_t> readArray();  // the element count; the elements follow
    std::optional<std::uint32_t> readMap();    // the pair count; key, value, key ... follow
    std::optional<Ext> readExt();

    // Steps over one whole value nested at most `depth` containers deep; false when it is
    // cut short, uses the never-used byte or nests deeper (the cursor is then somewhere
    // inside the value: give up on the message).
    bool skip(std::size_t depth);

  private:
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};

}  // namespace net
